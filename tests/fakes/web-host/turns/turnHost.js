// Scripted director turns for the fake web host: a chat store and timed
// scripts of message changes, served through the turn commands. Installed
// after webHost.js; see README.md beside this file for the contract.
(function () {
  "use strict";
  const host = window.__ZEMBROOK_FAKE_HOST__;
  const state = {
    chats: [],
    messages: {}, // chatId -> [message]
    scripts: {}, // chatId -> [script]
    live: {}, // chatId -> operation id
    otherLive: [], // chat ids the test says run a turn elsewhere
    running: {}, // chatId -> {timers, resolve, reject, waiting, script, op}
    answers: [],
    // Chat files and models (see README.md): turn summaries, changed files
    // and versions by chat and turn, context usage, the catalogue, refusals
    // by command, and the calls that changed files.
    changes: {}, // chatId -> [turn summary]
    files: {}, // chatId + " " + turn -> [changed file]
    versions: {}, // chatId + " " + turn + " " + path -> {before, after, unreadable?}
    usage: {}, // chatId -> {usedTokens, windowTokens}
    models: null,
    refuse: {}, // command -> failure text
    undo: { changes: 1, redo: 0 },
    reverts: [],
    chatCount: 0,
    pins: {}, // chatId -> time text
    archives: {}, // chatId -> time text
    deleted: [],
    opCount: 0,
    userCount: 0,
    // The composer's files and assets (see README.md): folders a drop may
    // name, found assets with their previews, the own AI's usage.
    folders: {}, // folder path -> [file paths]
    assets: [], // search items
    assetPreviews: {}, // referenceId -> data URL
    pickedAssets: [], // answers of the computer-file dialog, in turn; then null
    stagedCount: 0,
    ownAiUsage: { claude: null, chatgpt: null },
    planUsage: { claude: null, chatgpt: null },
    debugger: { errors: [], count: 0, errorCount: 0, warningCount: 0 },
    lastRun: null, // the last run's output record; none answers "editor_context_no_run"
    runErrors: [], // the last run's errors (`runErrorCount` may say more were logged)
    gameFrame: null, // the running game's frame; none answers "game_not_running"
    gameNodes: [], // {x0, y0, x1, y1, path, name}: what a click on the frame hits
  };

  const iso = () => new Date(Date.now()).toISOString();
  const copy = (v) => JSON.parse(JSON.stringify(v));
  const chatOf = (id) => state.chats.find((c) => c.id === id) || null;

  function put(chatId, m) {
    const list = (state.messages[chatId] = state.messages[chatId] || []);
    const i = list.findIndex((x) => x.id === m.id);
    const was = i >= 0 ? list[i] : null;
    const msg = {
      id: m.id,
      chatId,
      role: m.role || "assistant",
      content: typeof m.content === "string" ? m.content : "ZEMBROOK_ACTION:" + JSON.stringify(m.action),
      createdAt: was ? was.createdAt : m.createdAt || iso(),
      revision: was ? was.revision + 1 : m.revision || 0,
    };
    if (m.turn) msg.turn = m.turn;
    if (m.note) msg.note = m.note;
    if (m.tip) msg.tip = m.tip;
    if (m.attachments) msg.attachments = m.attachments;
    if (m.assetReferences) msg.assetReferences = m.assetReferences;
    if (i >= 0) list[i] = msg;
    else list.push(msg);
  }

  function snapshot(args) {
    const chatId = args && typeof args.chatId === "string" ? args.chatId : null;
    const active = chatId ? chatOf(chatId) : null;
    const all = active ? state.messages[active.id] || [] : [];
    let messages = [];
    let projectRead = !(args && args.chatsOnly);
    if (active && args && args.messagesAfter) {
      const after = args.messagesAfter;
      const at = all.findIndex((m) => m.id === after.id);
      const known = new Map((after.known || []).map((k) => [k.id, k.revision]));
      messages = all.slice(at + 1).filter((m) => !known.has(m.id) || known.get(m.id) < m.revision);
    } else if (active && projectRead) messages = all;
    return {
      schemaVersion: 1,
      version: "3.7.8",
      authenticated: true,
      chats: state.chats,
      activeChat: active,
      messages: copy(messages),
      hostMode: "app-window",
      hostChatId: null,
      chatHost: null,
      activeProjectRead: projectRead,
      activeChatLiveOperationId: active ? state.live[active.id] || null : null,
      activeChatUnbuilt: active ? !!(state.unbuilt || {})[active.id] : null,
      activeChatFolderStatus: active ? (state.folderStatus || {})[active.id] || "ok" : null,
      activeChatSetAside: active ? copy((state.setAside || {})[active.id] || []) : [],
      chatsAsking: Object.keys(state.running).filter((id) => state.running[id].waiting),
      chatsAskingAgents: copy(state.askingAgents || {}),
      chatsRunningAgents: copy(state.agents || {}),
      chatsBuilding: copy(state.building || []),
      chatTurnFailures: state.storedFailures || [],
      chatPinnedAt: copy(state.pins),
      chatArchivedAt: copy(state.archives),
      ownAiUsage: copy(state.ownAiUsage),
      agentHolds: copy(state.agentHolds || {}),
      agentRuns: copy(state.agentRuns || {}),
      agentOverwrites: copy(state.agentOverwrites || {}),
    };
  }

  function emit(chatId) {
    host.emit("desktop:turn_streamed", chatId);
  }

  function finish(chatId, how) {
    const run = state.running[chatId];
    if (!run) return;
    run.timers.forEach(clearTimeout);
    delete state.running[chatId];
    delete state.live[chatId];
    if (how.failure) run.reject(how.failure);
    else {
      if (run.script.changes) turns.setTurnFiles(chatId, run.script.changes);
      run.resolve(how.result || { assistantText: "" });
    }
  }

  // Runs steps from `from`; times count from `base`.
  function runSteps(chatId, from, base) {
    const run = state.running[chatId];
    const steps = run.script.steps || [];
    for (let i = from; i < steps.length; i++) {
      const step = steps[i];
      if (step.waitAnswer) {
        const at = (step.at || 0) - base;
        run.timers.push(
          setTimeout(() => {
            run.waiting = { next: i + 1, at: step.at || 0 };
          }, Math.max(0, at)),
        );
        return;
      }
      const delay = Math.max(0, (step.at || 0) - base);
      run.timers.push(
        setTimeout(() => {
          if (step.message) {
            put(chatId, step.message);
            if (step.stream !== false) emit(chatId);
          }
          if (step.result || step.failure) finish(chatId, step);
        }, delay),
      );
    }
  }

  const turns = {
    state,
    setChats(chats) {
      state.chats = copy(chats);
    },
    setMessages(chatId, list) {
      state.messages[chatId] = [];
      for (const m of list) put(chatId, m);
    },
    script(chatId, script) {
      (state.scripts[chatId] = state.scripts[chatId] || []).push(script);
    },
    setOtherLive(ids) {
      state.otherLive = ids.slice();
    },
    change(chatId, message, stream) {
      put(chatId, message);
      if (stream !== false) emit(chatId);
    },
    snapshot,
    mint() {
      state.opCount++;
      const n = String(state.opCount).padStart(12, "0");
      return "00000000-0000-4000-8000-" + n;
    },
    send(args) {
      const chatId = args.chatId;
      const script = (state.scripts[chatId] || []).shift() || { steps: [{ at: 50, result: { assistantText: "" } }] };
      if (script.refuse) return Promise.reject(script.refuse);
      put(chatId, { id: "u-" + ++state.userCount, role: "user", content: args.message });
      const staged = (args.attachments || []).map((p) => state.staged && state.staged[p]).filter(Boolean);
      if (staged.length) state.messages[chatId][state.messages[chatId].length - 1].attachments = staged.map((a) => ({ kind: a.kind, displayName: a.displayName, byteLength: a.byteLength }));
      state.live[chatId] = args.operationId;
      return new Promise((resolve, reject) => {
        state.running[chatId] = { timers: [], resolve, reject, waiting: null, script, op: args.operationId };
        runSteps(chatId, 0, 0);
      });
    },
    cancel(args) {
      const run = state.running[args.chatId];
      if (!run) return { operationId: args.operationId, state: "completed" };
      if (run.script.cancel === "hang") return new Promise(() => {});
      finish(args.chatId, { failure: "local_director_cancelled" });
      return { operationId: args.operationId, state: "cancelled" };
    },
    answer(args) {
      state.answers.push(copy(args));
      const entry = Object.entries(state.running).find(([, r]) => r.op === args.operationId);
      if (!entry) return Promise.reject("director_ask_not_waiting");
      const [chatId, run] = entry;
      if (run.script.refuseAnswer) return Promise.reject(run.script.refuseAnswer);
      const w = run.waiting;
      if (w) {
        run.waiting = null;
        runSteps(chatId, w.next, w.at);
      }
      return null;
    },
    liveIds() {
      return Object.keys(state.live).concat(state.otherLive);
    },
    // A turn's files: {turn, messageId?, files: [changed file], versions?: {path: versions}, reverted?}.
    setTurnFiles(chatId, t) {
      const files = t.files || [];
      const count = (k) => files.reduce((n, f) => n + (f[k] || 0), 0);
      const list = (state.changes[chatId] = (state.changes[chatId] || []).filter((x) => x.turn !== t.turn));
      const summary = { turn: t.turn, files: files.length, added: count("added"), removed: count("removed") };
      if (t.messageId) summary.messageId = t.messageId;
      if (t.reverted) summary.reverted = true;
      list.push(summary);
      state.files[chatId + " " + t.turn] = copy(files);
      for (const [path, v] of Object.entries(t.versions || {})) state.versions[chatId + " " + t.turn + " " + path] = copy(v);
    },
    createChat(args) {
      const n = String(++state.chatCount).padStart(12, "0");
      const now = iso();
      const chat = { id: "chat_00000000-0000-4000-9000-" + n, title: args.title, folderPath: args.folderPath, folderFilesystemIdentity: "fs", createdAt: now, updatedAt: now, appServerThreadId: null, projectIdentity: null, modelKey: null, reasoningEffort: null, permissionMode: null };
      state.chats.push(chat);
      return copy(chat);
    },
    setModel(args) {
      const chat = chatOf(args.chatId);
      if (!chat) return Promise.reject("chat_not_found");
      chat.modelKey = args.modelKey;
      chat.reasoningEffort = args.reasoningEffort;
      return copy(chat);
    },
    rename(args) {
      const chat = chatOf(args.chatId);
      if (!chat) return Promise.reject("chat_not_found");
      chat.title = args.title;
      return copy(chat);
    },
    mark(which, chatId, on) {
      if (!chatOf(chatId)) return Promise.reject("chat_not_found");
      if (on) state[which][chatId] = iso();
      else delete state[which][chatId];
      return null;
    },
    remove(args) {
      state.chats = state.chats.filter((c) => !args.chatIds.includes(c.id));
      state.deleted.push(...args.chatIds);
      return { schemaVersion: "zembrook.localChatDelete.v1", deletedChatIds: args.chatIds.slice(), historyCleanup: "complete" };
    },
    // Every message of one chat, oldest first, as `chat_messages` answers.
    chatMessages(args) {
      if (!chatOf(args.chatId)) return Promise.reject("chat_not_found");
      return copy(state.messages[args.chatId] || []);
    },
    peek(args) {
      if (!chatOf(args.chatId)) return Promise.reject("chat_not_found");
      const list = (state.messages[args.chatId] || []).slice().reverse().map((m) => ({ role: m.role, content: m.content }));
      return { messages: list, liveOperationId: state.live[args.chatId] || null };
    },
    // A staged copy of a file the page names, as the program answers it.
    stage(path, byteLength) {
      const name = path.split("/").pop();
      const kind = /\.(png|jpe?g|gif|webp)$/i.test(name) ? "image" : "text";
      const a = { path: "/staged/" + ++state.stagedCount + "/" + name, kind, displayName: name, byteLength };
      state.staged = state.staged || {};
      state.staged[a.path] = a;
      return a;
    },
    expand(paths) {
      const files = [];
      for (const p of paths) files.push(...(state.folders[p] ? state.folders[p].slice().sort() : [p]));
      return { files: files.slice(0, 8), leftOut: Math.max(0, files.length - 8) };
    },
    searchAssets(args) {
      const q = args.query.toLowerCase();
      return { items: copy(state.assets.filter((it) => it.displayName.toLowerCase().includes(q)).slice(0, args.limit)), invalidEntries: 0, incomplete: false };
    },
    // A message sent into the running turn: with `deliverJoins` on, the turn
    // takes it at once (a done creator_message step under its call id).
    messageSubagent(args) {
      if (state.deliverJoins && state.running[args.chatId] && args.callId.startsWith("turn.")) {
        turns.change(args.chatId, { id: "join-" + args.callId, action: { tool: "creator_message", status: "done", callId: args.callId, output: args.text } });
      }
      return null;
    },
    revertFile(args) {
      state.reverts.push(copy(args));
      const f = (state.files[args.chatId + " " + args.turn] || []).find((x) => x.path === args.path);
      if (f) f.now = "reverted";
      return { path: args.path, folder: "/", changedSince: false };
    },
  };
  window.__ZEMBROOK_FAKE_TURNS__ = turns;
  host.load({
    app_snapshot: { fn: (args) => window.__ZEMBROOK_FAKE_TURNS__.snapshot(args) },
    mint_director_operation_id: { fn: () => window.__ZEMBROOK_FAKE_TURNS__.mint() },
    send_director_message: { fn: (args) => window.__ZEMBROOK_FAKE_TURNS__.send(args).then((value) => ({ value }), (refuse) => ({ refuse })) },
    cancel_director_turn: { fn: (args) => Promise.resolve(window.__ZEMBROOK_FAKE_TURNS__.cancel(args)).then((value) => ({ value })) },
    answer_director_ask: { fn: (args) => Promise.resolve(window.__ZEMBROOK_FAKE_TURNS__.answer(args)).then((value) => ({ value }), (refuse) => ({ refuse })) },
    live_turn_chat_ids: { fn: () => window.__ZEMBROOK_FAKE_TURNS__.liveIds() },
    note_turn_ended: { value: null },
    note_director_turn_poll_errors: { value: null },
    set_chat_turn_mode: { value: null },
    message_director_subagent: { fn: (args) => ({ value: window.__ZEMBROOK_FAKE_TURNS__.messageSubagent(args) }) },
    // The program answers the report as JSON text; a folder as Zembrook left it.
    reconcile_project: {
      value: JSON.stringify({ schemaVersion: "zembrook.localStageReconciliation.v1", status: "clean", conflicts: [], stageOwnedFiles: [], volatileFiles: [], ordinaryFiles: [], safeActions: ["rescan"] }),
    },
  });
  // Commands of the chat's files and model; each may be refused by
  // `state.refuse[command]`.
  const T = () => window.__ZEMBROOK_FAKE_TURNS__;
  const answering = (cmd, fn) => ({
    fn: (args) => {
      const r = T().state.refuse[cmd];
      if (r) return { refuse: r };
      return Promise.resolve()
        .then(() => fn(args || {}))
        .then((value) => ({ value }), (refuse) => ({ refuse }));
    },
  });
  host.load({
    set_chat_model: answering("set_chat_model", (a) => T().setModel(a)),
    create_chat: answering("create_chat", (a) => T().createChat(a)),
    account_models: answering("account_models", () => T().state.models || { models: [{ key: "plan:auto", label: "Zembrook", source: "zembrook" }] }),
    chat_context_usage: answering("chat_context_usage", (a) => T().state.usage[a.chatId] || null),
    chat_turn_changes: answering("chat_turn_changes", (a) => ({ turns: T().state.changes[a.chatId] || [], lastEnded: (T().state.lastEnded || {})[a.chatId] || null })),
    turn_changed_files: answering("turn_changed_files", (a) => {
      const f = T().state.files[a.chatId + " " + a.turn];
      return f ? f : Promise.reject("turn_files_not_recorded");
    }),
    turn_file_versions: answering("turn_file_versions", (a) => T().state.versions[a.chatId + " " + a.turn + " " + a.path] || { before: null, after: null, unreadable: ["notKept"] }),
    revert_turn_file: answering("revert_turn_file", (a) => T().revertFile(a)),
    revert_turn_file_hunk: answering("revert_turn_file_hunk", (a) => {
      T().state.reverts.push(copy(a));
      return null;
    }),
    revert_turn: answering("revert_turn", (a) => {
      T().state.reverts.push(copy(a));
      return null;
    }),
    redo_turn_revert: answering("redo_turn_revert", () => null),
    undo_last_reply: answering("undo_last_reply", (a) => {
      T().state.reverts.push(copy(a));
      T().state.undo = { changes: 0, redo: 1 };
      return null;
    }),
    redo_last_reply: answering("redo_last_reply", () => {
      T().state.undo = { changes: 1, redo: 0 };
      return null;
    }),
    last_reply_undo_status: answering("last_reply_undo_status", () => T().state.undo),
    rename_chat: answering("rename_chat", (a) => T().rename(a)),
    set_chat_pinned: answering("set_chat_pinned", (a) => T().mark("pins", a.chatId, a.pinned)),
    set_chat_archived: answering("set_chat_archived", (a) => T().mark("archives", a.chatId, a.archived)),
    delete_chats: answering("delete_chats", (a) => T().remove(a)),
    chat_peek: answering("chat_peek", (a) => T().peek(a)),
    chat_messages: answering("chat_messages", (a) => T().chatMessages(a)),
    set_chat_permission_mode: answering("set_chat_permission_mode", (a) => {
      const chat = chatOf(a.chatId);
      if (!chat) return Promise.reject("chat_not_found");
      chat.permissionMode = a.permissionMode;
      return copy(chat);
    }),
    expand_dropped_folders: answering("expand_dropped_folders", (a) => T().expand(a.paths)),
    inspect_dropped_attachments: answering("inspect_dropped_attachments", (a) => a.paths.map((p) => T().stage(p, 2048))),
    stage_text_attachment: answering("stage_text_attachment", (a) => [T().stage("pasted-text.txt", new TextEncoder().encode(a.text).length)]),
    pick_director_attachments: answering("pick_director_attachments", () => [T().stage("picked.png", 4096)]),
    search_director_assets: answering("search_director_assets", (a) => T().searchAssets(a)),
    preview_director_asset: answering("preview_director_asset", (a) => ({ referenceId: a.reference.referenceId, dataUrl: T().state.assetPreviews[a.reference.referenceId] || null })),
    cancel_director_asset_search: answering("cancel_director_asset_search", () => null),
    pick_director_asset_file: answering("pick_director_asset_file", () => (T().state.pickedAssets.length ? T().state.pickedAssets.shift() : null)),
    editor_debugger_errors: answering("editor_debugger_errors", () => T().state.debugger),
    editor_last_run_output: answering("editor_last_run_output", () => T().state.lastRun || Promise.reject("editor_context_no_run")),
    play_run_errors: answering("play_run_errors", () => ({ schemaVersion: "zembrook.playRunErrors.v1", errors: T().state.runErrors, count: T().state.runErrorCount ?? T().state.runErrors.length, gameErrors: T().state.runErrors })),
    editor_capture: answering("editor_capture", (a) => ({ ...T().stage(a.target + ".png", 4096), width: 640, height: 360, target: a.target })),
    capture_game_frame: answering("capture_game_frame", () => T().state.gameFrame || Promise.reject("game_not_running")),
    pick_game_point: answering("pick_game_point", (a) => {
      const hit = (T().state.gameNodes || []).find((n) => a.x >= n.x0 && a.x < n.x1 && a.y >= n.y0 && a.y < n.y1);
      return hit ? { path: hit.path, name: hit.name } : null;
    }),
    release_game_frame: answering("release_game_frame", () => null),
    stage_pasted_attachment: answering("stage_pasted_attachment", (a) => [T().stage("pasted-" + (T().state.stagedCount + 1) + ".png", Math.floor((a.data.length * 3) / 4))]),
    claude_plan_usage: answering("claude_plan_usage", () => T().state.planUsage.claude),
    chatgpt_plan_usage: answering("chatgpt_plan_usage", () => T().state.planUsage.chatgpt),
    // A staged picture's preview: state.attachmentPreviews[path], else null.
    preview_director_attachment: answering("preview_director_attachment", (a) => (T().state.attachmentPreviews || {})[a.path] || null),
  });
  // The turn cards and the director's code journal (see README.md).
  T().state.briefs = {}; // chatId -> the GAME-BRIEF.md text written
  T().state.worldKinds = {}; // chatId -> "2d" | "3d"
  T().state.journal = {}; // chatId -> {recorded, document}
  T().state.codeReverts = []; // revert_director_code_change calls
  T().state.gameNext = []; // show_game_next calls
  host.load({
    write_game_brief: answering("write_game_brief", (a) => {
      T().state.briefs[a.chatId] = a.markdown;
      return null;
    }),
    record_brief_world_kind: answering("record_brief_world_kind", (a) => {
      T().state.worldKinds[a.chatId] = a.worldKind;
      return a.worldKind;
    }),
    director_code_journal: answering("director_code_journal", (a) => T().state.journal[a.chatId] || { recorded: false, document: null }),
    revert_director_code_change: answering("revert_director_code_change", (a) => {
      T().state.codeReverts.push(copy(a));
      return null;
    }),
    show_game_next: answering("show_game_next", (a) => {
      T().state.gameNext.push(copy(a));
      return null;
    }),
  });

  // A running turn's live parts: helper agents stopped, the Godot editor's
  // busy report, Blender's activity and the shared interface choices.
  T().stopAgent = (a) => {
    const st = T().state;
    (st.agentStops = st.agentStops || []).push(copy(a));
    if (st.agentsIgnoreStop) return null;
    const list = st.messages[a.chatId] || [];
    const m = list.find((x) => x.content.startsWith("ZEMBROOK_ACTION:") && JSON.parse(x.content.slice("ZEMBROOK_ACTION:".length)).callId === a.callId);
    if (m) {
      const act = JSON.parse(m.content.slice("ZEMBROOK_ACTION:".length));
      T().change(a.chatId, { id: m.id, action: { ...act, status: "failed", code: "agent_stopped" } });
    }
    return null;
  };
  host.load({
    stop_director_subagent: answering("stop_director_subagent", (a) => T().stopAgent(a)),
    editor_busy: answering("editor_busy", () => T().state.editorBusy || { chatId: null, doing: [] }),
    blender_call_activity: answering("blender_call_activity", (a) => (T().state.blender || {})[a.folder] || null),
    stop_blender_call: answering("stop_blender_call", (a) => {
      (T().state.blenderStops = T().state.blenderStops || []).push(copy(a));
      return true;
    }),
    set_ui_choice: answering("set_ui_choice", (a) => {
      (T().state.uiChoiceCalls = T().state.uiChoiceCalls || []).push(copy(a));
      const c = (T().state.uiChoices = T().state.uiChoices || {});
      if (a.value === null || a.value === undefined) delete c[a.name];
      else c[a.name] = a.value;
      return null;
    }),
    ui_choices_setting: answering("ui_choices_setting", () => copy(T().state.uiChoices || {})),
  });
  // The transcript's finishing rows: the first-open thread of a new
  // project's chat (`state.firstOpen`, by session id).
  host.load({
    read_first_open_thread: answering("read_first_open_thread", (a) => (T().state.firstOpen || {})[a.sessionId] || null),
  });
  // Pictures sent with messages (`state.images`, sha256 -> {thumb, full}
  // data URLs); an unknown picture answers null.
  host.load({
    message_image: answering("message_image", (a) => {
      const i = (T().state.images || {})[a.sha256];
      return i ? (a.full ? i.full : i.thumb) : null;
    }),
  });
})();
