// Which screen the shell shows, from what the user last asked for and what
// the page knows now. Pure: the root calls it on every render.
export type BackTarget =
  | { kind: "chat" | "learn" | "growth" | "research" | "playtests" | "local-models" | "community" }
  | { kind: "profile"; handle: string | null }
  | { kind: "ship"; game: Game };

export type Game = { folder: string; name: string; sessionId: string | null };

export type ScreenRequest =
  | { kind: "chat"; atSessionId: string | null; back?: BackTarget }
  | { kind: "first-conversation"; atSessionId: string | null }
  | { kind: "ship"; atSessionId: string | null; game: Game; back?: BackTarget }
  | { kind: "learn" | "growth" | "research" | "local-models" | "community"; atSessionId: string | null }
  | { kind: "playtests"; atSessionId: string | null; playtestsTab: string | null; back?: BackTarget }
  | { kind: "profile"; atSessionId: string | null; handle: string | null; tab: string | null; back?: BackTarget };

export type SignInAttemptState = "rest" | "awaiting-browser" | "completing" | "failed" | "offline" | "offline-attempt";

export type ScreenFacts = {
  openSessionId: string | null;
  sessionReady: boolean;
  signedIn: boolean;
  signInAttempt: SignInAttemptState;
  // The last project list read answered no project.
  emptyProjectList: boolean;
  hostMode: "app-window" | "editor-dock" | "browser-tab";
  hostSessionId: string | null;
  communityOpen: boolean;
  learnOpen: boolean;
  growthOpen: boolean;
  researchOpen: boolean;
  localModelsOpen: boolean;
};

export type ResolvedScreen =
  | { kind: "gate" }
  | { kind: "first-conversation" }
  | { kind: "chat"; sessionId: string }
  | { kind: "ship"; game: Game }
  | { kind: "learn" | "growth" | "research" | "local-models" | "playtests" | "community" }
  | { kind: "profile"; handle: string | null };

const GATE_STATES: readonly SignInAttemptState[] = ["awaiting-browser", "completing", "failed", "offline-attempt"];

export function isGateAttempt(state: SignInAttemptState): boolean {
  return GATE_STATES.includes(state);
}

// A request other than Home and ship is stale once the open chat changed
// since it was made; a chat request is stale when no chat is open.
export function isStaleRequest(request: ScreenRequest | null, facts: Pick<ScreenFacts, "openSessionId">): boolean {
  if (!request || request.kind === "first-conversation" || request.kind === "ship") return false;
  if (request.kind === "chat" && facts.openSessionId === null) return true;
  return request.atSessionId !== facts.openSessionId;
}

function available(kind: ScreenRequest["kind"], f: ScreenFacts): boolean {
  switch (kind) {
    case "learn":
      return f.learnOpen;
    case "growth":
      return f.growthOpen && f.hostMode !== "browser-tab";
    case "research":
      return f.researchOpen && f.hostMode !== "browser-tab";
    case "local-models":
      return f.localModelsOpen;
    case "playtests":
    case "community":
    case "profile":
      return f.communityOpen;
    default:
      return false;
  }
}

export function resolveScreen(request: ScreenRequest | null, f: ScreenFacts): ResolvedScreen {
  const gate = !f.signedIn && isGateAttempt(f.signInAttempt);
  if (f.hostMode === "editor-dock" && f.hostSessionId !== null) {
    return gate ? { kind: "gate" } : { kind: "chat", sessionId: f.hostSessionId };
  }
  if (gate) return request?.kind === "first-conversation" ? { kind: "first-conversation" } : { kind: "gate" };
  if (request?.kind === "ship" && f.hostMode !== "browser-tab") return { kind: "ship", game: request.game };
  if (request && request.atSessionId === f.openSessionId && available(request.kind, f)) {
    if (request.kind === "profile") return { kind: "profile", handle: request.handle };
    return { kind: request.kind as "learn" };
  }
  if (request?.kind === "chat" && f.openSessionId !== null && f.sessionReady) return { kind: "chat", sessionId: f.openSessionId };
  return { kind: "first-conversation" };
}

// The facts of the controller's state. The first four availability flags
// are on for a signed-in user outside the dock once their screens exist
// (`screensOpen`); local models stay off on hosts without custom window
// controls, which is every host this page runs on today.
export function screenFacts(
  s: {
    ready: boolean;
    hostMode: ScreenFacts["hostMode"];
    activeSessionId: string | null;
    chats: readonly { id: string }[];
    account: { status: { authenticated: boolean } | null; presentation: { state: SignInAttemptState } };
  },
  hostChat: string | null,
  screensOpen = false,
): ScreenFacts {
  const signedIn = s.account.status?.authenticated === true;
  const open = screensOpen && signedIn && s.hostMode !== "editor-dock";
  return {
    openSessionId: s.activeSessionId,
    sessionReady: s.activeSessionId !== null && s.chats.some((c) => `local:${c.id}` === s.activeSessionId),
    signedIn,
    signInAttempt: s.account.presentation.state,
    emptyProjectList: s.ready && s.chats.length === 0,
    hostMode: s.hostMode,
    hostSessionId: s.hostMode === "editor-dock" && hostChat ? `local:${hostChat}` : null,
    communityOpen: open,
    learnOpen: open,
    growthOpen: open,
    researchOpen: open,
    localModelsOpen: false,
  };
}

// The title bar's back control in a chat: "Home" without a back target,
// "Publishing tools" back to a game's publishing tools, "Back" otherwise.
export function backLabel(back: BackTarget | undefined, words: { home: string; publishingTools: string; back: string }): string {
  if (!back) return words.home;
  return back.kind === "ship" ? words.publishingTools : words.back;
}

// The request going back makes: the stored target's screen, asked at the
// chat open now; null (Home) without a target.
export function backRequest(back: BackTarget | undefined, atSessionId: string | null): ScreenRequest | null {
  if (!back) return null;
  switch (back.kind) {
    case "ship":
      return { kind: "ship", atSessionId, game: back.game };
    case "profile":
      return { kind: "profile", atSessionId, handle: back.handle, tab: null };
    case "playtests":
      return { kind: "playtests", atSessionId, playtestsTab: null };
    case "chat":
      return { kind: "chat", atSessionId };
    default:
      return { kind: back.kind, atSessionId };
  }
}
