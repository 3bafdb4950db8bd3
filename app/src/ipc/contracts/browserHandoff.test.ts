// @vitest-environment node
import { describe, expect, test } from "vitest";
import { readBrowserHandoffClaim, readHandoffLink } from "./browserHandoff";

const ID = "a".repeat(40) + "-_9";

describe("the waiting hand-off id", () => {
  test.each([
    ["nothing waits", null, null],
    ["an id", ID, ID],
  ])("%s", (_n, v, want) => expect(readHandoffLink(v)).toBe(want));
  test.each([
    ["one character short", ID.slice(1)],
    ["a whole link", `zembrook://browser/${ID}`],
    ["a padding sign", `${ID.slice(1)}=`],
    ["a number", 42],
  ])("refuses %s", (_n, v) => expect(() => readHandoffLink(v)).toThrow("take_browser_handoff_link_contract_invalid"));
});

describe("the claim's answer", () => {
  test("keeps the folder and title; lines of another shape are dropped one by one", () => {
    const lines = [{ speaker: "You", text: "Hi" }, { speaker: "System", text: "x" }, { speaker: "Zembrook", text: "  " }, "text", { speaker: "Zembrook", text: "Hello" }];
    expect(readBrowserHandoffClaim({ folderPath: "/g/Cloud", title: " Cloud ", lines })).toEqual({
      folderPath: "/g/Cloud",
      title: "Cloud",
      lines: [
        { speaker: "You", text: "Hi" },
        { speaker: "Zembrook", text: "Hello" },
      ],
    });
  });
  test.each([
    ["no folder", { folderPath: "", title: "t", lines: [] }],
    ["lines as an object", { folderPath: "/g", title: "t", lines: {} }],
    ["no title", { folderPath: "/g", lines: [] }],
    ["not a record", "ok"],
  ])("refuses %s", (_n, v) => expect(() => readBrowserHandoffClaim(v)).toThrow("claim_browser_handoff_contract_invalid"));
});
