import type { HandleClientError } from '@sveltejs/kit';

// A path that is no screen is an ordinary outcome (the error page says so), not a fault to log.
export const handleError: HandleClientError = ({ error, status, message }) => {
  if (status !== 404) console.error(error);
  return { message };
};
