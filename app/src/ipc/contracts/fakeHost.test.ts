// @vitest-environment node
// The fake web host's tables answer what the page's validators accept, so
// the page tests run against answers of the program's shape.
import { expect, test } from "vitest";
import { signedOutStart, TEMPLATES } from "../../../../tests/fakes/web-host/scenarios.mjs";
import { readTemplateCatalogue } from "./templates";
import { readGuestSession, readIdentity, readSessionState, readAccountStatus } from "./account";
import { normalizeAppSnapshot } from "./snapshot";
import { readUpdateRequirement, readUpdateStatus } from "./update";
import { readFolderCheck, readOpenScan, readProjectCard } from "./projects";
import {
  readDeveloperSettings,
  readDeveloperToolsStatus,
  readGodotEngine,
  readGodotEngines,
  readLastOwnAi,
  readNewGamesFolder,
  readStorageFree,
  readStorageMoveProgress,
  readStorageOverview,
} from "./settings";

const readers: Record<string, (v: unknown) => unknown> = {
  verify_account_session_state: readSessionState,
  verify_account_session: readAccountStatus,
  account_identity: readIdentity,
  start_guest_session: readGuestSession,
  app_snapshot: normalizeAppSnapshot,
  local_update_status: (v) => readUpdateStatus(v),
  check_local_update: (v) => readUpdateStatus(v),
  update_requirement: readUpdateRequirement,
  read_project_card: readProjectCard,
  scan_folder: (v) => [readFolderCheck(v), readOpenScan(v)],
  new_games_folder_setting: readNewGamesFolder,
  set_new_games_folder: readNewGamesFolder,
  last_own_ai: readLastOwnAi,
  developer_settings: readDeveloperSettings,
  set_developer_setting: readDeveloperSettings,
  developer_tools_status: (v) => readDeveloperToolsStatus(v) ?? expect.unreachable("no tools status"),
  godot_engines: readGodotEngines,
  locate_godot_engine: (v) => readGodotEngine(v, "locate_godot_engine"),
  storage_overview: readStorageOverview,
  storage_move_progress: (v) => v === null || readStorageMoveProgress(v) !== null || expect.unreachable("bad progress"),
  storage_free_up_space: readStorageFree,
};

// Arguments the page sends, to run the tables' function answers with.
const SAMPLE_ARGS: Record<string, Record<string, unknown>[]> = {
  storage_overview: [{ sizes: false }, { sizes: true }],
  set_developer_setting: [{ name: "externalEditor", value: '{"kind":"zed"}' }, { name: "runAfterTurn", value: null }],
};

test("every value of the start table passes its validator", () => {
  const table = signedOutStart();
  for (const [cmd, read] of Object.entries(readers)) {
    const answers = ([] as unknown[]).concat(table[cmd]);
    expect(answers.length, cmd).toBeGreaterThan(0);
    for (const a of answers) {
      if (a && typeof a === "object" && "value" in a) expect(() => read((a).value), cmd).not.toThrow();
      if (a && typeof a === "object" && "fn" in a && typeof a.fn === "function")
        for (const args of SAMPLE_ARGS[cmd] ?? [{}]) {
          const out = (a.fn as (args: unknown, host: unknown) => unknown)(args, null);
          const value = out && typeof out === "object" && "value" in out ? out.value : out;
          expect(() => read(value), cmd).not.toThrow();
        }
    }
  }
});

test("the template catalogue keeps every entry", () => {
  expect(readTemplateCatalogue(TEMPLATES).map((t) => t.id)).toEqual(["racer", "farm"]);
});

test("the first conversation's and the open menu's tables pass their validators", async () => {
  const { firstOpenThread, GODOT_RECENT, UNITY_FACTS, UNITY_HUB } = await import("../../../../tests/fakes/web-host/scenarios.mjs");
  const { readFirstOpenThread } = await import("./firstOpen");
  const { readUnityFacts, readUnityHubProjects } = await import("./unity");
  const { readRecentProjects } = await import("../../newProject/recent");
  expect(readFirstOpenThread(firstOpenThread("local:c", "Hi"))).toEqual({ heldPrompt: "Hi", flushed: false });
  expect(readRecentProjects(GODOT_RECENT)).toHaveLength(9);
  expect(readUnityFacts(UNITY_FACTS)).toEqual({ unityVersion: "2022.3.10f1" });
  expect(readUnityHubProjects(UNITY_HUB)).toHaveLength(2);
});

test("the continue card's table passes the page's readers", async () => {
  const { HOME_CARD } = await import("../../../../tests/fakes/web-host/scenarios.mjs");
  const { readGameBrief, readGameIdentity, readGamePath, readProjectThumbnail } = await import("./home");
  const { readTurnChanges } = await import("./turnFiles");
  const { readPeek } = await import("../../chat/list/chatRows");
  const cardReaders: Record<string, (v: unknown) => unknown> = {
    read_project_thumbnail: readProjectThumbnail,
    read_folder_game_brief: readGameBrief,
    game_identity: readGameIdentity,
    community_call: readGamePath,
    chat_turn_changes: readTurnChanges,
    chat_peek: readPeek,
    schedule_next_session_notice: (v) => typeof v === "boolean" || expect.unreachable("not a boolean"),
    cancel_next_session_notice: (v) => typeof v === "boolean" || expect.unreachable("not a boolean"),
  };
  expect(Object.keys(HOME_CARD).sort()).toEqual(Object.keys(cardReaders).sort());
  for (const [cmd, read] of Object.entries(cardReaders)) expect(() => read((HOME_CARD[cmd] as { value: unknown }).value), cmd).not.toThrow();
});

test("the notice and uninstall answers pass the page's validators", async () => {
  const s = await import("../../../../tests/fakes/web-host/scenarios.mjs");
  const { readReconciliation, readRemovalPlan, readRemovalResult } = await import("./projectNotices");
  expect(readReconciliation(s.RECONCILE_CLEAN).status).toBe("clean");
  expect(readReconciliation(s.reconcileReport([{ kind: "stage_identity_mismatch", path: ".zembrook/stage-capabilities/manifest.json", detail: "d" }]), "reconcile_keep_changes").conflicts).toHaveLength(1);
  for (const plan of [s.NOTHING_TO_REMOVE, s.REMOVAL_PLAN, s.REMOVAL_PLAN_IN_USE]) expect(() => readRemovalPlan(plan)).not.toThrow();
  for (const done of [s.REMOVAL_DONE, s.REMOVAL_KEPT]) expect(() => readRemovalResult(done)).not.toThrow();
});

test("the project menu's table answers what the page reads", async () => {
  const { PROJECT_MENU } = await import("../../../../tests/fakes/web-host/scenarios.mjs");
  const { readProjectRename } = await import("./projects");
  const rename = PROJECT_MENU.rename_project_config_name.fn({ folderPath: "/d/g", name: "Deep Cave" });
  expect(readProjectRename(rename.value)).toBe("Deep Cave");
});

test("the project engine answers pass their validator", async () => {
  const { OWN_GODOT_REPORT, PROJECT_MENU } = await import("../../../../tests/fakes/web-host/scenarios.mjs");
  const { readProjectEngineReport } = await import("./projects");
  expect(readProjectEngineReport((PROJECT_MENU.project_godot_engine as { value: unknown }).value)).toBeNull();
  expect(readProjectEngineReport(OWN_GODOT_REPORT)?.version).toBe("4.3");
});
