// @vitest-environment node
import { describe, expect, test } from "vitest";
import { backLabel, backRequest, isStaleRequest, resolveScreen, screenFacts, type ScreenFacts, type ScreenRequest } from "./resolveScreen";

const base: ScreenFacts = {
  openSessionId: "local:a",
  sessionReady: true,
  signedIn: true,
  signInAttempt: "rest",
  emptyProjectList: false,
  hostMode: "app-window",
  hostSessionId: null,
  communityOpen: true,
  learnOpen: true,
  growthOpen: true,
  researchOpen: true,
  localModelsOpen: false,
};
const game = { folder: "/g", name: "G", sessionId: "local:a" };

const cases: [string, ScreenRequest | null, Partial<ScreenFacts>, string][] = [
  ["default is Home", null, {}, "first-conversation"],
  ["a chat request with the chat ready", { kind: "chat", atSessionId: "local:a" }, {}, "chat"],
  ["a chat not yet in the store", { kind: "chat", atSessionId: "local:a" }, { sessionReady: false }, "first-conversation"],
  ["signed out at rest: no gate", null, { signedIn: false }, "first-conversation"],
  ["signed out awaiting the browser", null, { signedIn: false, signInAttempt: "awaiting-browser" }, "gate"],
  ["signed out failed, Home asked", { kind: "first-conversation", atSessionId: null }, { signedIn: false, signInAttempt: "failed" }, "first-conversation"],
  ["offline without an attempt is no gate", null, { signedIn: false, signInAttempt: "offline" }, "first-conversation"],
  ["ship", { kind: "ship", atSessionId: null, game }, {}, "ship"],
  ["ship in a browser tab", { kind: "ship", atSessionId: "local:a", game }, { hostMode: "browser-tab" }, "first-conversation"],
  ["learn asked in chat A, B open", { kind: "learn", atSessionId: "local:a" }, { openSessionId: "local:b" }, "first-conversation"],
  ["learn asked here", { kind: "learn", atSessionId: "local:a" }, {}, "learn"],
  ["local models off on Linux", { kind: "local-models", atSessionId: "local:a" }, {}, "first-conversation"],
  ["community closed", { kind: "profile", atSessionId: "local:a", handle: null, tab: null }, { communityOpen: false }, "first-conversation"],
  ["dock with a host chat", null, { hostMode: "editor-dock", hostSessionId: "local:h" }, "chat"],
  ["dock gate", null, { hostMode: "editor-dock", hostSessionId: "local:h", signedIn: false, signInAttempt: "completing" }, "gate"],
];

describe("resolveScreen", () => {
  test.each(cases)("%s", (_name, request, facts, kind) => {
    expect(resolveScreen(request, { ...base, ...facts }).kind).toBe(kind);
  });

  test("stale requests", () => {
    expect(isStaleRequest({ kind: "learn", atSessionId: "local:a" }, { openSessionId: "local:b" })).toBe(true);
    expect(isStaleRequest({ kind: "chat", atSessionId: null }, { openSessionId: null })).toBe(true);
    expect(isStaleRequest({ kind: "first-conversation", atSessionId: "local:a" }, { openSessionId: "local:b" })).toBe(false);
    expect(isStaleRequest({ kind: "ship", atSessionId: "local:a", game }, { openSessionId: null })).toBe(false);
  });
});

describe("screenFacts", () => {
  const state = (fields: Record<string, unknown>) => ({
    ready: true,
    hostMode: "app-window" as const,
    activeSessionId: null,
    chats: [] as { id: string }[],
    account: { status: { authenticated: true }, presentation: { state: "rest" as const } },
    ...fields,
  });
  test.each([
    ["an empty list once read", state({}), null, { emptyProjectList: true, hostSessionId: null, sessionReady: false }],
    ["not read yet", state({ ready: false }), null, { emptyProjectList: false }],
    ["a chat open and listed", state({ chats: [{ id: "a" }], activeSessionId: "local:a" }), null, { emptyProjectList: false, sessionReady: true }],
    ["the dock's chat", state({ hostMode: "editor-dock" }), "h", { hostSessionId: "local:h" }],
    ["the window ignores a host chat", state({}), "h", { hostSessionId: null }],
  ] as const)("%s", (_n, s, host, expected) => {
    expect(screenFacts(s, host)).toMatchObject(expected);
  });
  test("the later screens stay closed until they exist, and in the dock", () => {
    expect(screenFacts(state({}), null).learnOpen).toBe(false);
    expect(screenFacts(state({}), null, true)).toMatchObject({ learnOpen: true, communityOpen: true, localModelsOpen: false });
    expect(screenFacts(state({ hostMode: "editor-dock" }), null, true).learnOpen).toBe(false);
  });
});

describe("the back control", () => {
  const words = { home: "Home", publishingTools: "Publishing tools", back: "Back" };
  test.each([
    ["no target", undefined, "Home", null],
    ["the publishing tools", { kind: "ship", game } as const, "Publishing tools", { kind: "ship", atSessionId: "local:a", game }],
    ["learn", { kind: "learn" } as const, "Back", { kind: "learn", atSessionId: "local:a" }],
    ["another's profile", { kind: "profile", handle: "ann" } as const, "Back", { kind: "profile", atSessionId: "local:a", handle: "ann", tab: null }],
    ["the playtests", { kind: "playtests" } as const, "Back", { kind: "playtests", atSessionId: "local:a", playtestsTab: null }],
  ])("%s", (_name, back, label, request) => {
    expect(backLabel(back, words)).toBe(label);
    expect(backRequest(back, "local:a")).toEqual(request);
  });
  test("going back to a screen that is not open lands on Home", () => {
    expect(resolveScreen(backRequest({ kind: "learn" }, "local:a"), { ...base, learnOpen: false }).kind).toBe("first-conversation");
  });
});
