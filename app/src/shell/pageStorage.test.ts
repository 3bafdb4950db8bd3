import { afterEach, expect, test, vi } from "vitest";
import { storageWrite } from "./pageStorage";
import { readDraft, writeDraft } from "./chatStorage";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

test("a draft write says whether it took", () => {
  expect(writeDraft("local:chat_a", "half a thought")).toEqual({ result: "ok" });
  expect(readDraft("local:chat_a")).toBe("half a thought");
  expect(writeDraft("local:chat_a", "")).toEqual({ result: "ok" });
  expect(readDraft("local:chat_a")).toBe("");
});

test("a full or blocked storage is refused with its reason; nothing throws", () => {
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new DOMException("The quota has been exceeded.", "QuotaExceededError");
  });
  expect(writeDraft("local:chat_a", "x")).toEqual({ result: "refused", detail: "The quota has been exceeded." });
});

test("a storage that cannot be opened reads as unavailable", () => {
  vi.spyOn(window, "localStorage", "get").mockImplementation(() => {
    throw new DOMException("Access is denied for this document.", "SecurityError");
  });
  expect(storageWrite("k", "v")).toEqual({ result: "unavailable", detail: "Access is denied for this document." });
});
