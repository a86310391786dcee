// Line icons on a 24-unit grid, stroked, no fill: each is a list of SVG path data.

const dot = (x: number, y: number, r: number) => `M${x - r} ${y}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;

export const ICONS = {
  signal: [
    dot(12, 12, 1.8),
    'M7.8 7.8a6 6 0 0 0 0 8.4',
    'M16.2 7.8a6 6 0 0 1 0 8.4',
    'M4.9 4.9a10 10 0 0 0 0 14.2',
    'M19.1 4.9a10 10 0 0 1 0 14.2'
  ],
  servers: ['M3.5 4.5h17v6.5h-17z', 'M3.5 13h17v6.5h-17z', 'M7 7.75h.01', 'M7 16.25h.01', 'M11 7.75h6', 'M11 16.25h6'],
  mods: ['M12 3l8 4.5v9L12 21l-8-4.5v-9z', 'M4 7.5l8 4.5 8-4.5', 'M12 12v9'],
  profiles: ['M12 3.5l9 4.75-9 4.75-9-4.75z', 'M3 12.5l9 4.75 9-4.75', 'M3 16.5l9 4.75 9-4.75'],
  diagnostics: ['M3 12.5h4l2.5-6.5 4.5 13 2.5-6.5H21'],
  settings: ['M4 7h8.5', 'M17.5 7H20', 'M15 4.5v5', 'M4 17h2.5', 'M11.5 17H20', 'M9 14.5v5'],
  minimise: ['M6.5 12h11'],
  maximise: ['M6.5 6.5h11v11h-11z'],
  close: ['M6.5 6.5l11 11', 'M17.5 6.5l-11 11'],
  antenna: [
    dot(12, 8, 1.6),
    'M12 9.6V21',
    'M8.5 21h7',
    'M8.5 4.5a5 5 0 0 0 0 7',
    'M15.5 4.5a5 5 0 0 1 0 7',
    'M5.6 1.6a9 9 0 0 0 0 12.8',
    'M18.4 1.6a9 9 0 0 1 0 12.8'
  ],
  refresh: ['M20 12a8 8 0 1 1-2.34-5.66', 'M20 4v4.5h-4.5'],
  play: ['M7 4.5v15l12-7.5z'],
  copy: ['M8.5 8.5h11v11h-11z', 'M15.5 8.5v-4h-11v11h4'],
  plug: ['M9 3.5v5', 'M15 3.5v5', 'M6.5 8.5h11v3a5.5 5.5 0 0 1-11 0z', 'M12 17v3.5']
} satisfies Record<string, string[]>;

export type IconName = keyof typeof ICONS;
