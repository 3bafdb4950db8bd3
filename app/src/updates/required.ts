// The update-required dialog's pure rules: when to poll the download, what
// the download line says, and what a failed press says.
import { TEXT } from "../text/text";
import { errorCode, errorText } from "../ipc/errors";
import type { RequiredFetch, UpdateStatus } from "../ipc/contracts/update";
import { addRateSample, deriveUpdateCard, formatUpdateSize, secondsLeft, timeLeftText, type RateSample } from "./card";

export const REQUIRED_FETCH_POLL_MS = 1000;
export const REQUIRED_FETCH_IDLE_POLL_MS = 5000;

// The next poll after an answer (null after a failed poll): none once ready.
export function nextFetchPoll(fetch: RequiredFetch | null): number | null {
  if (fetch?.state === "ready") return null;
  return fetch?.state === "fetching" ? REQUIRED_FETCH_POLL_MS : REQUIRED_FETCH_IDLE_POLL_MS;
}

// Rate samples are kept only while fetching.
export function nextSamples(samples: RateSample[], fetch: RequiredFetch, now: number): RateSample[] {
  if (fetch.state !== "fetching" || fetch.fetchedBytes === null) return [];
  return addRateSample(samples, { time: now, bytes: fetch.fetchedBytes });
}

export type DownloadLine = { text: string; progress: { value: number; max: number } | null } | null;

export function downloadLine(fetch: RequiredFetch | null, samples: RateSample[]): DownloadLine {
  const R = TEXT.updateRequired;
  if (!fetch || fetch.state === "unavailable" || fetch.totalBytes === null || fetch.fetchedBytes === null) return null;
  if (fetch.state === "ready") return { text: R.ready, progress: null };
  if (fetch.state === "held") return { text: R.held(formatUpdateSize(Math.max(0, fetch.totalBytes - fetch.fetchedBytes))), progress: null };
  const left = secondsLeft(samples, fetch.totalBytes);
  return {
    text: R.fetching(formatUpdateSize(fetch.fetchedBytes), formatUpdateSize(fetch.totalBytes), left === null ? null : timeLeftText(left)),
    progress: { value: Math.min(fetch.fetchedBytes, fetch.totalBytes), max: fetch.totalBytes },
  };
}

// The progress line once the install starts.
export function workingLine(wasReady: boolean, status: UpdateStatus | null): string {
  if (wasReady) return TEXT.updateRequired.preparing;
  const card = deriveUpdateCard(status, "browser");
  if (card?.state === "downloading") return [card.title, card.sub].filter(Boolean).join(" · ");
  return TEXT.updateRequired.downloadingUpdate;
}

export type RequiredFailure = { line: string; detail: string | null };

export function requiredFailure(outcome: "nothing_newer" | { error: unknown }, status: UpdateStatus | null): RequiredFailure {
  const U = TEXT.updateCard;
  if (outcome === "nothing_newer" || errorCode(outcome.error) === "update_nothing_newer") return { line: U.nothingNewer, detail: null };
  const card = status?.phase === "failed" ? deriveUpdateCard(status, "browser") : null;
  if (card) return { line: card.title, detail: card.title === U.noSpace ? card.sub : null };
  return { line: U.didntStart, detail: errorText(outcome.error) };
}
