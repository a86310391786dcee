// Rendered in the web view only: no server side, no pre-rendering.
export const ssr = false;
export const prerender = false;
