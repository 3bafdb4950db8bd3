// The sign-in presentation: a pure reducer over what happens to an attempt.
// The timed driver (account/signIn.ts) turns commands' answers into these
// actions and polls on the cadence the state asks for.
import type { SignInAttemptState } from "../shell/resolveScreen";

export type Presentation = {
  state: SignInAttemptState;
  attemptId: string | null;
  userCode: string | null;
  authorizeUrl: string | null;
  failureCode: string | null;
  failureDetail: string | null;
};

export const REST: Presentation = {
  state: "rest",
  attemptId: null,
  userCode: null,
  authorizeUrl: null,
  failureCode: null,
  failureDetail: null,
};

export type PresentationAction =
  | { type: "start" }
  | { type: "start-offline" }
  | { type: "awaiting"; attemptId: string; userCode: string | null; authorizeUrl: string | null }
  | { type: "completing"; attemptId: string }
  | { type: "failed"; code: string | null; detail: string | null; online: boolean }
  | { type: "rest" }
  | { type: "cancel"; online: boolean }
  | { type: "network"; online: boolean }
  | { type: "signed-in" };

export function reducePresentation(p: Presentation, a: PresentationAction): Presentation {
  switch (a.type) {
    case "start":
      return { ...REST, state: "awaiting-browser" };
    case "start-offline":
      return { ...REST, state: "offline-attempt" };
    case "awaiting":
      return { ...REST, state: "awaiting-browser", attemptId: a.attemptId, userCode: a.userCode, authorizeUrl: a.authorizeUrl };
    case "completing":
      return { ...REST, state: "completing", attemptId: a.attemptId };
    case "failed":
      return a.online
        ? { ...REST, state: "failed", failureCode: a.code, failureDetail: a.detail }
        : { ...REST, state: "offline-attempt" };
    case "cancel":
      return { ...REST, state: a.online ? "rest" : "offline" };
    case "network":
      if (p.attemptId !== null || p.state === "awaiting-browser" || p.state === "completing") return p;
      if (!a.online) return p.state === "rest" ? { ...REST, state: "offline" } : p;
      return p.state === "offline" || p.state === "offline-attempt" ? REST : p;
    case "rest":
    case "signed-in":
      return REST;
  }
}

export const POLL_FAST_MS = 250;
export const POLL_SLOW_MS = 2000;
export const POLL_FAST_FOR_MS = 1_800_000;

export function nextPollDelay(sincePollingBeganMs: number): number {
  return sincePollingBeganMs < POLL_FAST_FOR_MS ? POLL_FAST_MS : POLL_SLOW_MS;
}
