// @vitest-environment node
import { TEXT } from "../text/text";
import { describe, expect, it, test } from "vitest";
import { ageWords, continueProject, deriveLauncherProjects, deriveProjectCardStatus, homeFolderOf, homeRows, isPlayable, LAUNCH_BUSY_REASON, launchBusyReason, shortFolder, sortProjects, statusLine } from "./launcher";
import type { Chat } from "../ipc/contracts/snapshot";

const chat = (id: string, folderPath: string, updatedAt: string): Chat => ({
  id, title: id, folderPath, createdAt: updatedAt, updatedAt, appServerThreadId: null, projectIdentity: null, modelKey: null, reasoningEffort: null, permissionMode: null,
});

describe("launcher projects", () => {
  const chats = [
    chat("c1", "/home/me/games/alpha", "2026-01-01T00:00:00Z"),
    chat("c2", "/home/me/games/alpha/", "2026-01-03T00:00:00Z"),
    chat("c3", "/home/me/games/beta", "2026-01-02T00:00:00Z"),
    chat("c4", " ", "2026-01-02T00:00:00Z"),
  ];

  test("one project per folder, newest first, the card's name and edit", () => {
    const list = deriveLauncherProjects(chats, [{ folderPath: "/home/me/games/gamma", addedAt: 0 }], { c1: Date.parse("2026-01-05T00:00:00Z") }, {
      "/home/me/games/beta": { name: "Beta Game", icon: null, engineSeries: "4.5", lastEditedMs: Date.parse("2026-02-01T00:00:00Z") },
    });
    expect(list.map((p) => p.name)).toEqual(["Beta Game", "alpha", "alpha", "gamma"]);
    const alpha = list.find((p) => p.folderPath === "/home/me/games/alpha")!;
    expect(alpha.openSessionId).toBe("local:c1");
    expect(list[0].editedOnDisk).toBe(true);
    expect(continueProject(list, null)?.folderPath).toBe("/home/me/games/alpha");
    expect(continueProject(list, "/home/me/games/gamma")?.name).toBe("gamma");
  });

  test("rows leave out the continued project; Show all only when rows are left out", () => {
    const many = Array.from({ length: 7 }, (_, i) => chat(`c${i}`, `/g/p${i}`, `2026-01-0${i + 1}T00:00:00Z`));
    const list = deriveLauncherProjects(many, [], {}, {});
    const cont = continueProject(list, null);
    const shown = homeRows(list, cont, "", "last-edited", false);
    expect(shown.rows).toHaveLength(5);
    expect(shown.hidden).toBe(1);
    expect(shown.rows.some((p) => p.id === cont!.id)).toBe(false);
    expect(homeRows(list.slice(0, 6), cont, "", "last-edited", false).hidden).toBe(0);
    expect(homeRows(list, cont, "p6", "last-edited", false).rows.map((p) => p.name)).toEqual(["p6"]);
    expect(homeRows(list, cont, "p x", "last-edited", false).rows).toEqual([]);
  });

  test("name sort keeps numbers in order", () => {
    const list = deriveLauncherProjects([chat("a", "/g/Game 10", "2026-01-01T00:00:00Z"), chat("b", "/g/game 9", "2026-01-02T00:00:00Z")], [], {}, {});
    expect(sortProjects(list, "name").map((p) => p.name)).toEqual(["game 9", "Game 10"]);
  });
});

describe("card status", () => {
  test.each([
    [{ failed: "scan_folder_failed: Folder NOT_FOUND" }, false, "folder-missing", "Folder missing", false],
    [{ failed: "folder_identity_changed: another folder sits there" }, false, "folder-missing", "Folder missing", false],
    [{ failed: "scan_folder_failed: permission denied" }, false, "unknown", "Zembrook couldn’t check this folder", true],
    [null, false, "checking", "Checking this folder… · …", true],
    [{ cardState: "ready", findings: [], capability: null }, true, "running", "Open · …", true],
    [{ cardState: "ready", findings: [], capability: null }, false, "ready", "~/games/alpha", true],
    [{ cardState: "not-a-game", findings: [], capability: null }, false, "not-a-game", "No project.godot in this folder", false],
    [{ cardState: "wont-open", findings: [{ severity: "blocking", title: "Bad", detail: "" }], capability: null }, false, "wont-open", "This project won't open", false],
    [{ cardState: "later", findings: [], capability: null }, false, "unknown", "Zembrook couldn’t check this folder", true],
  ] as const)("%j", (check, running, kind, line, playable) => {
    const status = deriveProjectCardStatus(check as never, running);
    expect(status.kind).toBe(kind);
    const project = deriveLauncherProjects([chat("c", "/home/me/games/alpha", "2026-01-01T00:00:00Z")], [], {}, {})[0];
    expect(statusLine(status, project, "/home/me")).toBe(line);
    expect(isPlayable(status)).toBe(playable);
  });

  test("ages", () => {
    const now = Date.parse("2026-03-10T12:00:00Z");
    expect([0, 5 * 60e3, 3 * 3600e3, 30 * 3600e3, 5 * 86400e3].map((d) => ageWords(now - d, now))).toEqual(["just now", "5 min ago", "3 h ago", "yesterday", "5 days ago"]);
    expect(ageWords(now - 40 * 86400e3, now)).toBe("Jan 29");
  });
});

test.each([
  [1, "1", "1 new playtest report or crash: open Playtests"],
  [99, "99", "99 new playtest reports and crashes: open Playtests"],
  [100, "99+", "100 new playtest reports and crashes: open Playtests"],
  [1234, "99+", "1,234 new playtest reports and crashes: open Playtests"],
] as const)("a playtest badge of %i", (n, shown, label) => {
  expect(TEXT.homeCard.playtests.count(n)).toBe(shown);
  expect(TEXT.homeCard.playtests.label(n)).toBe(label);
});

test.each([
  ["/home/me/games/Cave Diver", "/home/me", "~/games/Cave Diver"],
  ["/var/home/me/g", "/var/home/me", "~/g"],
  ["/Users/me/Games/x", "/Users/me", "~/Games/x"],
  ["C:\\Users\\me\\Games\\x", "C:\\Users\\me", "~\\Games\\x"],
  ["/home/me", "/home/me", "~"],
  ["/homes/me/x", null, "/homes/me/x"],
  ["/srv/games/x", null, "/srv/games/x"],
] as const)("the home folder of %s", (folder, home, short) => {
  expect(homeFolderOf(folder)).toBe(home);
  expect(shortFolder(folder, homeFolderOf(folder))).toBe(short);
});

describe("another project is opening", () => {
  const BUSY = "Another project is opening.";
  it.each([
    ["nothing opening", null, "/g/star", null],
    ["the folder that opens", "/g/star", "/g/star", null],
    ["its project file", "/g/star/project.godot", "/g/star", null],
    ["a trailing slash", "/g/star/", "/g/star", null],
    ["a trailing blank", "/g/star ", "/g/star", null],
    ["a Windows path inside", "C:\\g\\star\\project.godot", "C:\\g\\star", null],
    ["another folder", "/g/star", "/g/cave", BUSY],
    ["a folder sharing the prefix", "/g/star", "/g/starship", BUSY],
    ["the open controls, which name none", "/g/game.zip", null, BUSY],
    ["a blank path", "  ", "/g/cave", null],
  ])("%s", (_name, opening, folder, want) => {
    expect(launchBusyReason(opening, folder)).toBe(want);
  });
  it("says the reason in the words shown", () => expect(LAUNCH_BUSY_REASON).toBe(BUSY));
});
