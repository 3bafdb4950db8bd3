// The first conversation: a new project made from Home (the New project
// dialog, or a project created inside an empty folder), and its first
// message, kept by the program as the chat's first-open thread until it is
// sent.
//
// One creation runs at a time in a page. The first message is written to
// the thread unsent; the page that shows the chat (this window, or the
// editor's dock when the chat lives there) reads the thread back, marks it
// sent and sends it, once. A person who is not signed in yet has the message
// held until sign-in completes; a held message is reported as stalled after
// each of a series of delays.
import type { JsonValue } from "../ipc/generated/commands";
import type { CommandArgs } from "../ipc/core";
import { errorCode, errorText } from "../ipc/errors";
import { isRecord } from "../ipc/contracts/read";
import { normalizeChat, type Chat } from "../ipc/contracts/snapshot";
import { readFirstOpenThread, rememberFirstOpenAnswer } from "../ipc/contracts/firstOpen";
import { templateRequest, type TemplateEntry } from "../ipc/contracts/templates";
import { chatIdOf } from "../controller/turns";
import type { Timers } from "../shell/timers";
import { TEXT } from "../text/text";
import { createProjectErrorMessage } from "./names";
import { templateFailure, type Author } from "./templates";

export type WorldKind = "2d" | "3d";
export type Renderer = "forward_plus" | "mobile" | "gl_compatibility";
export const PROJECT_RENDERERS: readonly Renderer[] = ["forward_plus", "mobile", "gl_compatibility"];
export type ProjectChoices = { worldKind: WorldKind | null; renderer: Renderer; git: boolean; template?: TemplateEntry | null; author?: Author | null };
export const DEFAULT_CHOICES: ProjectChoices = { worldKind: null, renderer: "forward_plus", git: true };

// A message carries at most this many files; the rest are left out.
export const FIRST_MESSAGE_MAX_FILES = 8;
// When a first message held for sign-in is reported as stalled.
export const FIRST_PROMPT_STALL_DELAYS_MS: readonly number[] = [30_000, 120_000, 600_000];

// What one creation asks for. `inPlace` makes the project inside that
// (empty) folder instead of a new folder under `parent`.
export type FirstProjectRequest = {
  name: string;
  parent: string | null;
  description: string;
  choices: ProjectChoices;
  inPlace?: string | null;
  files?: readonly string[];
};

// Steps after the project exists that failed: the project stays, and the
// person is told which step to redo.
export type Created = {
  chat: Chat;
  firstMessage: string | null;
  files: string[];
  note: string | null;
  stepFailures: { action: string; error: unknown }[];
  fallback: string | null;
  folderSource: "in-place" | "default" | "chosen";
};

// The creation refused before anything was asked of the program.
export class FirstProjectRefused extends Error {}

// The files a first message keeps, and the line about the rest.
export function firstMessageFiles(files: readonly string[]): { kept: string[]; leftOut: string | null } {
  const kept = files.slice(0, FIRST_MESSAGE_MAX_FILES);
  const over = files.length - kept.length;
  return { kept, leftOut: over > 0 ? TEXT.firstConversation.filesLeftOut(over) : null };
}

function fallbackNote(answer: unknown, parent: string, folder: string): string | null {
  if (!isRecord(answer)) return null;
  const F = TEXT.newProject.fallback;
  switch (answer.folderFallback) {
    case "onedrive_not_ready":
      return F.onedrive_not_ready(folder);
    case "access_denied":
      return F.access_denied(parent, folder);
    case "folder_not_made":
      return F.folder_not_made(parent, folder);
    default:
      return null;
  }
}

// The spoken lines of the thread: the message, then what the program did.
export function firstOpenLines(message: string, kind: WorldKind | null, note: string | null): { speaker: string; text: string }[] {
  const N = TEXT.newProject;
  const lines: { speaker: string; text: string }[] = [{ speaker: N.you, text: message }];
  if (kind) lines.push({ speaker: N.zembrook, text: TEXT.firstConversation.settingUp(kind === "2d" ? "2D" : "3D") });
  if (note) lines.push({ speaker: N.zembrook, text: note });
  lines.push({ speaker: N.zembrook, text: N.ready });
  return lines;
}

// The sentence of a failed creation.
export function firstProjectFailure(error: unknown, fromTemplate: boolean, mac = false): string {
  if (error instanceof FirstProjectRefused) return error.message;
  return fromTemplate ? templateFailure(error) : createProjectErrorMessage(errorText(error), mac);
}

// The chat a creation answers: the chat record, or an object holding it as `chat`.
export const readCreatedChat = (answer: unknown) => normalizeChat(isRecord(answer) && isRecord(answer.chat) ? answer.chat : answer);

export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

let creating = false;

// Makes the project, sets its renderer and Git when asked, and writes the
// first message as the chat's first-open thread, not yet sent.
export async function createFirstConversationProject(invoke: Invoke, req: FirstProjectRequest): Promise<Created> {
  const C = TEXT.firstConversation;
  if (creating) throw new FirstProjectRefused(C.alreadyCreating);
  const inPlace = req.inPlace ?? null;
  if (!inPlace && !req.parent) throw new FirstProjectRefused(C.noParent);
  creating = true;
  try {
    const { choices } = req;
    const template = inPlace ? null : (choices.template ?? null);
    let answer: unknown;
    // The arguments are checked against the program's declarations here, as
    // `invoke` takes any command.
    if (inPlace)
      answer = await invoke("create_project_chat_in_place", { folderPath: inPlace, projectName: req.name, worldKind: choices.worldKind } satisfies CommandArgs<"create_project_chat_in_place">);
    else if (template)
      answer = await invoke("template_create_project_chat", { template: templateRequest(template), title: req.name, parentFolderPath: req.parent! } satisfies CommandArgs<"template_create_project_chat">);
    else answer = await invoke("create_project_chat", { title: req.name, parentFolderPath: req.parent!, worldKind: choices.worldKind } satisfies CommandArgs<"create_project_chat">);
    const chat = readCreatedChat(answer);
    const stepFailures: Created["stepFailures"] = [];
    const folderPath = chat.folderPath;
    // A template keeps its own renderer.
    if (!template && choices.renderer !== "forward_plus" && folderPath)
      await invoke("set_project_renderer", { folderPath, renderer: choices.renderer } satisfies CommandArgs<"set_project_renderer">).catch((error: unknown) => stepFailures.push({ action: TEXT.newProject.settingRenderer, error }));
    if (choices.git && folderPath)
      await invoke("set_up_version_control", choices.author ? { folderPath, authorName: choices.author.name.trim(), authorEmail: choices.author.email.trim() } : { folderPath }).catch((error: unknown) => {
        if (errorCode(error) !== "version_control_already_set_up") stepFailures.push({ action: TEXT.newProject.settingUpGit, error });
      });
    let note: string | null = null;
    if (inPlace) note = folderPath && folderPath !== inPlace ? TEXT.projectOpen.landedElsewhere(folderPath) : null;
    else if (folderPath) note = fallbackNote(answer, req.parent!, folderPath);
    const message = req.description.trim();
    const { kept } = firstMessageFiles(req.files ?? []);
    if (message !== "") {
      const sessionId = `local:${chat.id}`;
      const kind = choices.worldKind ?? template?.worldKind ?? null;
      await invoke("write_first_open_thread", {
        sessionId,
        thread: { sessionId, heldPrompt: message, lines: firstOpenLines(message, kind === "2d" || kind === "3d" ? kind : null, note), flushed: false },
      });
    }
    const fallback = isRecord(answer) && typeof answer.folderFallback === "string" ? answer.folderFallback : null;
    return { chat, firstMessage: message === "" ? null : message, files: message === "" ? [] : kept, note, stepFailures, fallback, folderSource: inPlace ? "in-place" : "chosen" };
  } finally {
    creating = false;
  }
}

export type FirstMessageDeps = {
  invoke: Invoke;
  send: (sessionId: string, text: string, paths: string[]) => Promise<unknown>;
  signedIn: () => boolean;
  say: (line: string) => void;
  fail: (action: string, error: unknown) => void;
  report: (eventName: string, metadata: { [key: string]: JsonValue }) => void;
  timers: Timers;
};

// Sends each chat's first message once, holding it until the person is
// signed in.
export class FirstMessages {
  private readonly held = new Map<string, { files: string[]; since: number; handles: unknown[] }>();
  private readonly flushing = new Set<string>();
  private disposed = false;

  constructor(private readonly deps: FirstMessageDeps) {}

  // A new project's chat whose thread holds a first message.
  handOver(sessionId: string, files: readonly string[] = []): Promise<void> {
    if (this.deps.signedIn()) return this.flush(sessionId, files, true);
    this.hold(sessionId, files);
    return Promise.resolve();
  }

  get waiting(): string[] {
    return [...this.held.keys()];
  }

  private hold(sessionId: string, files: readonly string[]): void {
    if (this.held.has(sessionId) || this.disposed) return;
    const since = this.deps.timers.now();
    const handles = FIRST_PROMPT_STALL_DELAYS_MS.map((ms) =>
      this.deps.timers.set(() => this.deps.report("desktop.first_prompt_stalled", { waitedMs: this.deps.timers.now() - since }), ms),
    );
    this.held.set(sessionId, { files: [...files], since, handles });
  }

  private release(sessionId: string): string[] {
    const h = this.held.get(sessionId);
    if (!h) return [];
    for (const t of h.handles) this.deps.timers.clear(t);
    this.held.delete(sessionId);
    return h.files;
  }

  // Sign-in completed: every held message goes.
  signedIn(): void {
    for (const sessionId of this.waiting) void this.flush(sessionId, this.release(sessionId), true);
  }

  // Reads the thread back; an unsent message is marked sent, its files
  // copied into the chat, and it is sent. One already sent is left alone.
  // `expected`: this page wrote the thread, so a thread the program no
  // longer has is told (a chat the dock opens may simply have none).
  async flush(sessionId: string, files: readonly string[] = [], expected = false): Promise<void> {
    if (this.flushing.has(sessionId) || this.disposed) return;
    this.flushing.add(sessionId);
    const chatId = chatIdOf(sessionId);
    try {
      const answer = await this.deps.invoke("read_first_open_thread", { sessionId });
      rememberFirstOpenAnswer(sessionId, answer);
      const thread = readFirstOpenThread(answer);
      if (this.disposed) return;
      if (thread === null || thread.heldPrompt.trim() === "") {
        if (expected) this.deps.say(TEXT.firstConversation.notKept);
        return;
      }
      if (thread.flushed) return;
      await this.deps.invoke("mark_first_open_thread_flushed", { sessionId });
      let paths: string[] = [];
      if (files.length) {
        const copied = await this.deps.invoke("copy_first_message_files", { chatId, paths: [...files] });
        paths = Array.isArray(copied) ? copied.filter((p): p is string => typeof p === "string") : [];
      }
      await this.deps.send(sessionId, thread.heldPrompt, paths);
    } catch (e) {
      this.deps.fail(TEXT.firstConversation.sendingFirst, e);
    } finally {
      this.flushing.delete(sessionId);
    }
  }

  dispose(): void {
    this.disposed = true;
    for (const sessionId of this.waiting) this.release(sessionId);
  }
}
