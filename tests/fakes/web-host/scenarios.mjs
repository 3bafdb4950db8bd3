// Scenario tables for the fake web host, and the script that installs one.
import { readFileSync } from "node:fs";

const source = readFileSync(new URL("./webHost.js", import.meta.url), "utf8");

// The init script: the fake host, then the table. Functions in the table
// travel as their source text and run in the page.
export function fakeHostScript(table) {
  const text = JSON.stringify(table, (_k, v) => (typeof v === "function" ? v.toString() : v));
  return `${source}\nwindow.__ZEMBROOK_FAKE_HOST__.load(${text});`;
}

const chat = (id, folderPath, title, updatedAt) => ({
  id,
  title,
  folderPath,
  folderFilesystemIdentity: "fs",
  createdAt: updatedAt,
  updatedAt,
  appServerThreadId: null,
  projectIdentity: null,
  modelKey: null,
  reasoningEffort: null,
  permissionMode: null,
});

export const CHATS = [
  chat("chat_00000000-0000-4000-8000-000000000001", "/home/me/games/Star Hopper", "Star Hopper", "2026-03-01T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000002", "/home/me/games/Cave Diver", "Cave Diver", "2026-02-27T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000003", "/home/me/games/Tiny Farm", "Tiny Farm", "2026-02-20T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000004", "/home/me/games/Moon Rally", "Moon Rally", "2026-02-10T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000005", "/home/me/games/Pixel Keep", "Pixel Keep", "2026-02-01T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000006", "/home/me/games/Dune Racer", "Dune Racer", "2026-01-21T10:00:00Z"),
  chat("chat_00000000-0000-4000-8000-000000000007", "/home/me/games/Lava Run", "Lava Run", "2026-01-11T10:00:00Z"),
];

export const snapshot = (chats) => ({
  schemaVersion: 1,
  version: "3.7.8",
  authenticated: true,
  chats,
  activeChat: null,
  messages: [],
  hostMode: "app-window",
  hostChatId: null,
  chatHost: null,
  activeProjectRead: false,
});


// Answers of the settings dialog's reads and writes.
export const SETTINGS = {
  editor_view_setting: { value: "simple" },
  set_editor_view: { value: true },
  new_games_folder_setting: { value: { folder: "/home/me/games", chosen: false } },
  set_new_games_folder: { value: { folder: "/home/me/Projects", chosen: true } },
  pick_file: { value: null },
  last_own_ai: { value: "plan:auto" },
  remember_last_own_ai: { value: null },
  developer_settings: { value: { runAfterTurn: null, fixAfterTurn: "off", externalEditor: null, terminal: null, permissionMode: null } },
  set_developer_setting: { fn: (args) => ({ value: { runAfterTurn: null, fixAfterTurn: "off", externalEditor: args.name === "externalEditor" ? args.value : null, terminal: null, permissionMode: null } }) },
  developer_tools_status: { value: { chosen: null, fromGodot: null, effective: { kind: "vscode" }, installed: { vscode: true, cursor: false, windsurf: false, rider: false, zed: false }, terminals: ["system"], terminal: null } },
  read_playtest_notifications: { value: true },
  godot_engines: {
    value: [
      { path: "/opt/zembrook/godot/godot", version: "4.4.1", series: "4.4", major: 4, minor: 4, patch: 1, status: "ready", dotnet: false, source: "bundled", missing: false },
      { path: "/home/me/bin/Godot_v4.3-stable_mono", version: "4.3", series: "4.3", major: 4, minor: 3, patch: 0, status: "ready", dotnet: true, source: "located", missing: false },
    ],
  },
  locate_godot_engine: { refuse: "godot_engine_not_godot: the file is not a Godot editor" },
  forget_godot_engine: { value: null },
  storage_overview: {
    fn: (args) => ({
      value: {
        locations: [
          { id: "games", path: "/home/me/games", bytes: args.sizes ? 1536 : null, movable: false, moved: false, yours: true },
          { id: "undoHistory", path: "/home/me/.local/share/zembrook/undo", bytes: args.sizes ? 15.25 * 1024 * 1024 : null, movable: true, moved: false, yours: false },
          { id: "telemetry", path: "/home/me/.cache/other", bytes: 1, movable: false, moved: false, yours: false },
        ],
        freeableBytes: args.sizes ? 0 : null,
        moving: null,
      },
    }),
  },
  storage_open_location: { value: null },
  storage_move_progress: { value: null },
  storage_move_location: { refuse: "storage_move_no_space: 2 GB short" },
  storage_free_up_space: { value: { freedBytes: 0, held: false } },
  open_data_folder: { value: null },
  own_godot_settings: { value: null },
};

// A template catalogue as the service hands it on: one 3D template with the
// shown extras, one 2D without them.
const TEMPLATE_SHA = "0123456789abcdef".repeat(4);
export const TEMPLATES = {
  templates: [
    { id: "racer", name: "Racer", version: "3", sha256: TEMPLATE_SHA, archivePath: "v1/templates/racer-3.zip", worldKind: "3d", sizeBytes: 1536, godotVersion: "4.4", language: "GDScript", thumbnailUrl: "https://x.test/t.png" },
    { id: "farm", name: "Farm", version: "1", sha256: TEMPLATE_SHA, archivePath: "v1/templates/farm-1.zip", worldKind: "2d" },
  ],
};

// A folder check of a ready project, as the program answers it.
export const SCAN_READY = {
  schemaVersion: "zembrook.compat.v1",
  surface: "folder",
  pinnedGodotVersion: "4.4.1",
  pinnedEngineSeries: "4.4",
  overall: "supported",
  capability: "stage",
  emptyProject: false,
  godotProject: true,
  stageManaged: true,
  cardState: "ready",
  worldKind: "2d",
  zembrookAdded: true,
  declaredEngineSeries: "4.4",
  engineRelation: "same",
  godot3Project: false,
  engineSeries: "4.4",
  engineVersion: "4.4.1",
  engineKept: true,
  projectIdentity: null,
  findings: [],
};

const signedOut = { status: { authenticated: false }, signedOutReason: null };
const guestStatus = { authenticated: true };

// A signed-out start in the app window: the program hands out a guest
// session, and the page reads seven projects.
export function signedOutStart(overrides = {}) {
  return {
    browser_host: { value: { browser: false } },
    "plugin:app|version": { value: "3.7.8" },
    verify_account_session_state: { value: signedOut },
    verify_account_session: { value: guestStatus },
    account_identity: [
      { value: { email: null, displayName: null, imageUrl: null, guest: false, unread: false } },
      { value: { email: null, displayName: null, imageUrl: null, guest: true, unread: false } },
    ],
    start_guest_session: { value: { status: guestStatus, created: true, firstRunArm: "composer" } },
    app_snapshot: { value: snapshot(CHATS) },
    local_update_status: { value: { phase: "idle", restartRequired: false, currentVersion: "3.7.8" } },
    check_local_update: { value: { phase: "idle", restartRequired: false, currentVersion: "3.7.8" } },
    update_requirement: { value: { runningVersion: "3.7.8", minimumSupported: "3.0.0", required: false, overridden: false } },
    read_project_card: { value: null },
    scan_folder: { value: SCAN_READY },
    chat_sounds_setting: { value: true },
    set_chat_sounds: { value: true },
    close_during_turn_setting: { value: "ask" },
    set_close_during_turn: { value: null },
    usage_data_setting: { value: false },
    set_usage_data: { value: false },
    answer_close_during_turn: { value: null },
    note_update_reopen_chat: { value: null },
    open_external_link: { value: null },
    report_unsigned_desktop_event: { value: null },
    ...SETTINGS,
    ...overrides,
  };
}

// The first conversation, the open menu and the Unity import.
// `firstOpenThread(sessionId, prompt)`: what `read_first_open_thread` answers
// for a thread written and not yet sent.
export function firstOpenThread(sessionId, prompt) {
  return { thread: { sessionId, heldPrompt: prompt, lines: [{ speaker: "You", text: prompt }, { speaker: "Zembrook", text: "Your project is ready." }], flushed: false }, flushed: false };
}

// Godot's own project list, nine projects: eight rows and one under "More".
export const GODOT_RECENT = Array.from({ length: 9 }, (_, i) => ({
  folderPath: `/home/me/godot/project-${i + 1}`,
  name: i === 1 ? null : `Project ${i + 1}`,
  favorite: i === 0,
  lastEditedMs: 1767600000000 - i * 3600000,
}));

// A Unity project's facts as `unity_project_facts` answers them, and Unity
// Hub's projects.
export const UNITY_FACTS = {
  unityProject: true,
  unityVersion: "2022.3.10f1",
  pipeline: "urp",
  serialization: "text",
  sizeBucket: "under_100mb",
  assetsBytes: 1048576,
  scripts: 12,
  productName: "Kart",
  buildScenes: ["Assets/Scenes/Main.unity"],
};
export const UNITY_HUB = [
  { name: "Kart", path: "/home/me/Unity/Kart", version: "2022.3.10f1" },
  { name: "Notes", path: "/home/me/Notes", version: "2021.1.0f1" },
];
// Home's continue card for the newest project (Star Hopper): a screenshot,
// the game brief, the game key, where the game stands, the last chat's
// turns and newest messages, and the next-session reminder as a Linux
// program answers it (no reminder is scheduled).
export const GAME_KEY = `zbp_local_asset_${"ab".repeat(32)}`;
export const PNG_1PX = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
export const GAME_PATH = {
  plays: 5,
  ownPlays: 2,
  ownPlaysNeeded: 3,
  weeks: 1,
  testers: 0,
  buildsApart: 0,
  firstPlayDay: "2026-02-20",
  secondWeekDay: null,
  storePage: false,
  badge: { earned: false, rule: { weeks: 3, builds: 2, testers: 3, daysBetweenBuilds: 7 } },
};
export const HOME_CARD = {
  read_project_thumbnail: { value: PNG_1PX },
  read_folder_game_brief: { value: "# Star Hopper\n\n## The game\nHop between stars.\n\n## Next steps\n1. [x] Add a jump\n2. Add a boss\n" },
  game_identity: { value: GAME_KEY },
  community_call: { value: GAME_PATH },
  chat_turn_changes: { value: { turns: [{ turn: "t1", files: 3 }], lastEnded: null } },
  chat_peek: {
    value: {
      messages: [
        { role: "assistant", content: "ZEMBROOK_ACTION: {\"tool\":\"write\"}" },
        { role: "assistant", content: "I added a **double jump**. Press Space twice to try it, and tell me how it feels." },
        { role: "user", content: "Add a double jump" },
      ],
      liveOperationId: null,
    },
  },
  schedule_next_session_notice: { value: false },
  cancel_next_session_notice: { value: true },
};
// ---- project notices and uninstall ----------------------------------------

export const reconcileReport = (conflicts) =>
  JSON.stringify({
    schemaVersion: "zembrook.localStageReconciliation.v1",
    status: conflicts.length ? "stage_owned_conflict" : "clean",
    conflicts,
    stageOwnedFiles: [],
    volatileFiles: [],
    ordinaryFiles: ["project.godot"],
    safeActions: ["rescan"],
  });
export const RECONCILE_CLEAN = reconcileReport([]);

const EMPTY_PLAN = { removable: false, projectName: "", removes: [], restores: [], blocks: [], references: [], stagedAddons: [], emptyFolders: [], lines: [], repositorySettings: [], hooks: [], kept: [], readOnly: [], lfsKept: false, world: false };
export const NOTHING_TO_REMOVE = { ...EMPTY_PLAN, projectName: "star-hopper" };
export const REMOVAL_PLAN = {
  ...EMPTY_PLAN,
  removable: true,
  projectName: "star-hopper",
  removes: ["addons/zembrook", "stage_generated", ".zembrook"],
  restores: ["application/run/main_scene"],
  emptyFolders: ["addons"],
  kept: ["GAME-BRIEF.md"],
  world: true,
};
export const REMOVAL_PLAN_IN_USE = { ...REMOVAL_PLAN, references: [{ file: "scenes/level.tscn", uses: "stage_generated" }] };
export const REMOVAL_DONE = { removed: ["addons/zembrook", "stage_generated", ".zembrook"], kept: [], restored: ["application/run/main_scene"], lfsKept: false };
export const REMOVAL_KEPT = { removed: ["addons/zembrook", ".zembrook"], kept: ["stage_generated"], restored: [], lfsKept: false };
// ---- account: signed in, campaigns, deletion --------------------------------

// A start signed in to a saved account in the app window.
export function signedInStart(overrides = {}) {
  const status = { authenticated: true };
  return signedOutStart({
    verify_account_session_state: { value: { status, signedOutReason: null } },
    verify_account_session: { value: status },
    account_identity: { value: { email: "maker@example.com", displayName: "Maker", imageUrl: null, guest: false, unread: false } },
    ...overrides,
  });
}

// The campaigns list of `ads_call` (GET): two live campaigns and one paused.
export const ADS_CAMPAIGNS = {
  campaigns: [
    { id: "cmp-1", name: "Star Hopper · hook test", state: "live" },
    { id: "cmp-2", name: "Star Hopper · trailer", state: "live" },
    { id: "cmp-3", name: "Old boost", state: "paused" },
  ],
};

// `ads_call` as the program answers it: the list, and a pause per
// campaign; ids in `failPause` refuse their pause.
export function adsCall(failPause = []) {
  return {
    fn: new Function(
      "args",
      `const fail = ${JSON.stringify(failPause)};
       if (args.method === "GET") return { value: ${JSON.stringify(ADS_CAMPAIGNS)} };
       const m = /\\/campaigns\\/([^/]+)\\/pause$/.exec(args.path);
       if (args.method === "POST" && m) return fail.includes(decodeURIComponent(m[1])) ? { refuse: "ads_request_failed: 502" } : { value: { ok: true } };
       return { refuse: "ads_call_unexpected" };`,
    ),
  };
}

// ---- Home's project menu ----------------------------------------------------
// The rename writes the name it was given; the folder tools answer as the
// program does when they start.
export const PROJECT_MENU = {
  rename_project_config_name: {
    fn: (args) => ({
      value: { settings: { "application/config/name": String(args.name) }, changed: ["application/config/name"], notes: [] },
    }),
  },
  open_in_terminal: { value: null },
  reveal_in_file_manager: { value: null },
  open_in_external_editor: { value: null },
  open_in_godot: { value: null },
  // The project opens with the included Godot until one is chosen.
  project_godot_engine: { value: null },
  set_project_godot_engine: { value: null },
  upgrade_project_engine: { value: null },
};
// A project kept on the user's own Godot 4.3.
export const OWN_GODOT_REPORT = { path: "/home/me/bin/Godot_v4.3-stable_mono", version: "4.3", series: "4.3", dotnet: true, missing: false };

// ---- a game handed over from the browser ---------------------------------

export const HANDOFF_ID = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCdE";
export const HANDOFF_CLAIM = {
  folderPath: "/home/me/games/Cloud Racer",
  title: "Cloud Racer",
  lines: [
    { speaker: "You", text: "Make a racer in the clouds" },
    { speaker: "Zembrook", text: "The racer flies between three cloud islands." },
  ],
};
export const HANDOFF_CHAT = chat("chat_00000000-0000-4000-8000-0000000000c1", HANDOFF_CLAIM.folderPath, HANDOFF_CLAIM.title, "2026-03-02T10:00:00Z");
