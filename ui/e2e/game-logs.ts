// Where the game writes its log sessions in a fixture home with Steam (the Proton prefix), and a
// session folder's name for a start some hours back, in local time as the game names it. Sessions
// are named from the clock, never a fixed date: Diagnostics shows only the last seven days.
export const PROTON_LOGS =
  '.local/share/Steam/steamapps/compatdata/1874880/pfx/drive_c/users/steamuser/Documents/My Games/ArmaReforger/logs';

export function sessionName(hoursAgo: number): string {
  const d = new Date(Date.now() - hoursAgo * 3600_000);
  const p = (n: number) => String(n).padStart(2, '0');
  return `logs_${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}_${p(d.getHours())}-${p(d.getMinutes())}-${p(d.getSeconds())}`;
}
