// The status poll: what one answer holds, and the state and the issue the views are shown.
import { apiGetState, backendStatus, errorText, type BackendStatus, type StateDocument } from "../lib";

export const STATUS_PERIOD_MS = 1150;

/** One answer of the status poll. */
export interface StatusPoll {
  backend: BackendStatus;
  state?: StateDocument;
  /** The failure of the state read while the scanner runs. */
  issue?: string;
}

/** backend_status, and the scanner's state while it runs; a failed status read is the poll's error. */
export async function fetchStatus(): Promise<StatusPoll> {
  const backend = await backendStatus();
  if (backend.state !== "running") return { backend };
  try {
    return { backend, state: await apiGetState() };
  } catch (error) {
    return { backend, issue: errorText(error) };
  }
}

/**
 * The state the views get. A state read that failed while the scanner still reports running
 * keeps the last good state instead of blanking every view for one hiccup; once the scanner
 * stops (or the status itself cannot be read) the state is gone.
 */
export function shownState(poll: StatusPoll | undefined, last: StateDocument | undefined): StateDocument | undefined {
  if (!poll) return undefined;
  if (poll.state) return poll.state;
  if (poll.backend.state === "running" && poll.issue !== undefined) return last;
  return undefined;
}

/** The status's issue, else the failed state read, else the status poll's own failure. */
export function scannerIssue(poll: StatusPoll | undefined, pollError: unknown): string | null {
  if (poll?.backend.issue) return poll.backend.issue;
  if (poll?.issue) return poll.issue;
  if (pollError !== undefined) return errorText(pollError);
  return null;
}
