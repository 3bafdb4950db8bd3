import { afterEach, expect, test, vi } from "vitest";
import { HIDDEN_PROJECTS_KEY, HIDDEN_PROJECTS_MAX, hideProject, readHiddenProjects, unhideProject } from "./hiddenProjects";
import { deriveLauncherProjects } from "./launcher";
import type { Chat } from "../ipc/contracts/snapshot";

afterEach(() => {
  vi.restoreAllMocks();
  window.localStorage.clear();
});

test.each([
  ["not JSON", "{oops"],
  ["an object", JSON.stringify({ folderPath: "/g/a", hiddenAt: 1 })],
  ["null", "null"],
])("storage holding %s reads as empty", (_name, stored) => {
  window.localStorage.setItem(HIDDEN_PROJECTS_KEY, stored);
  expect(readHiddenProjects()).toEqual([]);
});

test("entries that do not read are dropped, the rest kept trimmed; one entry per folder", () => {
  window.localStorage.setItem(
    HIDDEN_PROJECTS_KEY,
    JSON.stringify([
      { folderPath: " /g/a ", hiddenAt: 5 },
      { folderPath: "relative/b", hiddenAt: 6 },
      { folderPath: "/g/c", hiddenAt: "7" },
      { folderPath: "/g/d", hiddenAt: null },
      "/g/e",
      { folderPath: "/g/a", hiddenAt: 9 },
    ]),
  );
  expect(readHiddenProjects()).toEqual([{ folderPath: "/g/a", hiddenAt: 9 }]);
});

test("storage that throws reads as empty, and hiding on it throws nothing", () => {
  vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
    throw new Error("SecurityError");
  });
  vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
    throw new Error("QuotaExceededError");
  });
  expect(() => hideProject("/g/a", 1)).not.toThrow();
  expect(readHiddenProjects()).toEqual([]);
});

test("the list keeps the newest entries past its cap, written whole; unhiding drops one", () => {
  for (let i = 0; i <= HIDDEN_PROJECTS_MAX; i += 1) hideProject(`/g/p${i}`, 1000 + i);
  hideProject("not/absolute", 5000);
  const list = readHiddenProjects();
  expect(list).toHaveLength(HIDDEN_PROJECTS_MAX);
  expect(list[0]).toEqual({ folderPath: "/g/p1", hiddenAt: 1001 });
  expect(JSON.parse(window.localStorage.getItem(HIDDEN_PROJECTS_KEY)!)).toEqual(list);
  unhideProject(" /g/p1 ");
  expect(readHiddenProjects()[0].folderPath).toBe("/g/p2");
});

const chat = (id: string, folderPath: string, updatedAt: string): Chat => ({
  id, title: id, folderPath, createdAt: updatedAt, updatedAt, appServerThreadId: null, projectIdentity: null, modelKey: null, reasoningEffort: null, permissionMode: null,
});
const at = (iso: string) => Date.parse(iso);

// alpha's newest chat moved on at 10:00; beta was only added at 09:00.
test.each([
  ["hidden after its last activity: off the list", "/g/alpha", at("2026-03-01T11:00:00Z"), {}, ["beta"]],
  ["hidden at its last activity: off the list", "/g/alpha", at("2026-03-01T10:00:00Z"), {}, ["beta"]],
  ["a chat moved on after hiding: back", "/g/alpha", at("2026-03-01T09:30:00Z"), {}, ["alpha", "beta"]],
  ["a chat asked a question after hiding: back", "/g/alpha", at("2026-03-01T11:00:00Z"), { a2: at("2026-03-01T12:00:00Z") }, ["alpha", "beta"]],
  ["an added folder hidden after it was added: off", "/g/beta", at("2026-03-01T09:00:00Z"), {}, ["alpha"]],
] as const)("%s", (_name, folder, hiddenAt, asked, names) => {
  const chats = [chat("a1", "/g/alpha", "2026-03-01T08:00:00Z"), chat("a2", " /g/alpha ", "2026-03-01T10:00:00Z")];
  const list = deriveLauncherProjects(chats, [{ folderPath: "/g/beta", addedAt: at("2026-03-01T09:00:00Z") }], asked, {}, [{ folderPath: folder, hiddenAt }]);
  expect(list.map((p) => p.name)).toEqual(names);
});

test("an edit on disk after hiding does not bring a project back", () => {
  const list = deriveLauncherProjects([chat("a1", "/g/alpha", "2026-03-01T08:00:00Z")], [], {}, { "/g/alpha": { name: "Alpha", icon: null, engineSeries: null, lastEditedMs: at("2026-03-02T00:00:00Z") } }, [
    { folderPath: "/g/alpha", hiddenAt: at("2026-03-01T09:00:00Z") },
  ]);
  expect(list).toEqual([]);
});
