import { beforeEach, describe, expect, test } from "vitest";
import { packCarry, readCarry, readDockAsk, unpackCarry } from "./carry";
import { appendToDraft, readDraft, readParked, readQueues, writeDraft, writeParked, writeQueues, QUEUE_KEY } from "./chatStorage";

beforeEach(() => localStorage.clear());

describe("drafts", () => {
  test.each([
    ["", "b", "b"],
    ["a b c", "b", "a b c"],
    ["first  \n", "second", "first\nsecond"],
  ])("append %j + %j", (draft, text, want) => {
    expect(appendToDraft(draft, text)).toBe(want);
  });

  test("malformed stored records read as absent", () => {
    localStorage.setItem(QUEUE_KEY, "{not json");
    expect(readQueues()).toEqual({});
    localStorage.setItem(QUEUE_KEY, JSON.stringify({ "local:a": { messages: [{ id: 3 }, { id: "q1", message: { text: "hi" } }] }, "local:b": 7 }));
    expect(readQueues()).toEqual({ "local:a": { messages: [{ id: "q1", message: { text: "hi", attachments: [], assets: [] } }] } });
    localStorage.setItem("zembrook.desktop.parked-send.v1:local%3Aa", JSON.stringify({ text: 1 }));
    expect(readParked("local:a")).toBeNull();
  });
});

describe("carry", () => {
  test("what is packed here is unpacked there", () => {
    writeDraft("local:a", "half a thought");
    writeQueues({ "local:b": { messages: [{ id: "queued-x-1", message: { text: "next", attachments: [], assets: [] } }] } });
    writeParked("local:b", { text: "parked", attachmentPaths: [], assetReferences: [], busyChatId: "c", heartbeatAt: 1 });
    const carry = packCarry("local:a", ["local:a", "local:b", "local:c"], {}, new Set(["local:b"]));
    expect(Object.keys(carry.chats)).toEqual(["local:a", "local:b"]);
    expect(carry.chats["local:b"].running).toBe(true);
    expect(readDraft("local:a")).toBe("");
    localStorage.clear();
    writeDraft("local:a", "typed there");
    const moved = readCarry(JSON.parse(JSON.stringify(carry)));
    expect(moved).not.toBeNull();
    unpackCarry(moved!);
    expect(readDraft("local:a")).toBe("typed there\nhalf a thought");
    expect(readQueues()["local:b"].messages).toHaveLength(1);
    expect(readParked("local:b")?.text).toBe("parked");
    expect(readCarry({ chats: 3 })).toBeNull();
  });
});

describe("dock asks", () => {
  const base = { sessionId: "local:a" };
  test.each([
    [{ ...base, show: true }, { show: true, turn: null, draft: null }],
    [{ ...base, show: "yes" }, { show: false }],
    [{ ...base, draft: "  keep me  " }, { draft: "keep me" }],
    [{ ...base, draft: "é".repeat(10001) }, { draft: null }],
    [{ ...base, turn: { message: "go", attachments: ["/a.png"], turnKind: "ask", videoRun: null } }, { turn: { message: "go", attachments: ["/a.png"], turnKind: "ask", videoRun: null } }],
  ])("%#", (ask, fields) => {
    expect(readDockAsk(ask)).toMatchObject(fields);
  });

  test.each([
    [null],
    [{ sessionId: "" }],
    [{ ...base, turn: { message: "go", attachments: [3] } }],
    [{ ...base, turn: { message: "go", attachments: [], turnKind: "build" } }],
    [{ ...base, turn: { message: "go", attachments: [], videoRun: { projectFolder: "/g", kind: "movie" } } }],
    [{ ...base, run: { kind: "x" } }],
  ])("another shape is dropped (%#)", (ask) => {
    expect(readDockAsk(ask)).toBeNull();
  });
});
