// Opening an existing project from Home: a picked folder, or a project.godot
// or zip picked through the import, is checked by the program under this
// attempt's check id, then bound to a chat and opened.
//
// One attempt at a time. Cancel stops the check in the program
// (`cancel_folder_check`) and ends silently; a new attempt cancels the one
// before it the same way. An attempt that was cancelled or superseded never
// opens anything, whatever its late answers say. A zip whose unpack folder is
// already there is never unpacked over it: the card asks whether to open
// that folder instead. An empty folder asks 2D or 3D and gets a project made
// in place; a folder without project.godot offers "Create project here", or,
// when it holds a Unity project, the Unity import. The engine step is not
// part of it yet. After binding, the program's additions decide how the
// project opens (`openProjectAsking`): in the editor with the program (under
// the "Opening project" wait), in the user's own Godot as it is, or after the
// additions question; a program without the additions command opens the chat
// here as before. A bound folder the person had taken off Home's list is
// back on it.
import type { JsonValue } from "../ipc/generated/commands";
import { TEXT } from "../text/text";
import { errorCode, errorText } from "../ipc/errors";
import { readOpenScan, readProjectAdditions, type OpenScan, type ProjectAdditions } from "../ipc/contracts/projects";
import { additionsStep } from "./additions";
import { chatIdOf } from "../controller/turns";
import { baseName, chosenFolder, intakeStep, readOpenPath, readUnpackedFolder } from "./intake";
import { createFailureReport, projectNameFromSentence } from "./names";
import type { Intake } from "./IntakeCard";
import type { Chat } from "../ipc/contracts/snapshot";
import { createFirstConversationProject, firstProjectFailure, FirstProjectRefused, type WorldKind } from "./firstConversation";
import { readUnityFacts, readUnityImport } from "../ipc/contracts/unity";
import { setEditorBand } from "../projects/notices/editorBands";
import { unhideProject } from "../projects/hiddenProjects";

export const FOLDER_CHECK_CANCELLED = "folder_check_cancelled";

export type OpenStep = "pick" | "inspect" | "unpack" | "scan" | "create" | "engine" | "bind" | "open";

export type OpenDecision =
  | { do: "bind"; folderPath: string; found: string | null }
  | { do: "empty"; folderPath: string }
  | { do: "choose"; folderPath: string; projects: { folderPath: string; label: string }[] }
  | { do: "no-project"; folderPath: string }
  | { do: "refuse"; folderPath: string; line: string };

// What a finished folder check leads to.
export function openDecision(folder: string, scan: OpenScan): OpenDecision {
  const O = TEXT.projectOpen;
  const folderPath = scan.resolvedFolder ?? folder;
  if (!scan.godotProject && scan.projectsWithin.length > 1)
    return { do: "choose", folderPath, projects: scan.projectsWithin.map((p) => ({ folderPath: p.folderPath, label: p.name ?? (p.relativePath || baseName(p.folderPath)) })) };
  if (!scan.godotProject && scan.projectsWithin.length === 1) {
    const p = scan.projectsWithin[0];
    return { do: "bind", folderPath: p.folderPath, found: p.name ?? (p.relativePath || baseName(p.folderPath)) };
  }
  if (scan.emptyProject && !scan.godotProject) return { do: "empty", folderPath };
  switch (scan.cardState) {
    case "ready":
    case "not-ours":
      return { do: "bind", folderPath, found: null };
    case "not-a-game":
      if (scan.findings.every((f) => f.id === "project.no_project_godot" || f.severity !== "blocking")) return { do: "no-project", folderPath };
      break;
    case "wont-open":
      break;
    default:
      return { do: "refuse", folderPath, line: O.unreadCheck };
  }
  const blocking = scan.findings.filter((f) => f.severity === "blocking" && f.title.trim() !== "").map((f) => f.title.trim());
  return { do: "refuse", folderPath, line: blocking.length ? blocking.join(" · ") : O.noReason };
}

// The sentence of a failed open.
export function openFailureLine(error: unknown): string {
  const O = TEXT.projectOpen;
  const text = errorText(error);
  if (text.includes("Operation not permitted")) return O.notAllowed;
  if (["project_root_open_failed", "project_root_unavailable", "project_root_metadata_failed"].includes(errorCode(error) ?? "")) return O.rootFailed;
  return text.trim() === "" ? O.noReason : text;
}

let counter = 0;
export function newCheckId(): string {
  counter += 1;
  const random = typeof crypto !== "undefined" && typeof crypto.randomUUID === "function" ? crypto.randomUUID() : Math.random().toString(36).slice(2);
  return `open-${counter}-${random}`;
}

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export type IntakeDeps = {
  invoke: Invoke;
  // Binds a chat to the folder and answers its session id.
  bind: (folderPath: string) => Promise<string>;
  // Takes in a chat the program made (the chat list is read again) and
  // answers its session id.
  adopt: (chat: Chat) => Promise<string>;
  info: (message: string) => void;
  report: (eventName: string, metadata: { [key: string]: JsonValue }) => void;
  onChange: (view: Intake | null) => void;
};

class Superseded extends Error {}

// One attempt: its number and the step it reached.
type Attempt = { epoch: number; step: OpenStep; began: number };

export const ADDITIONS_CARD_UNMOUNTED = "project_additions_card_unmounted";
export const ADDITIONS_UNCONFIRMED = "project_additions_unconfirmed";

export class ProjectIntake {
  private epoch = 0;
  // How many places show the card (Home's, while it is mounted).
  private places = 0;
  private checkId: string | null = null;
  private view: Intake | null = null;
  // Opens the bound chat; the shell sets it.
  private opened: (sessionId: string) => void = () => {};

  setOpener(open: (sessionId: string) => void): void {
    this.opened = open;
  }

  constructor(private readonly deps: IntakeDeps) {}

  // A place that shows the card; the answer takes it away again.
  attachPlace(): () => void {
    this.places += 1;
    let attached = true;
    return () => {
      if (attached) this.places -= 1;
      attached = false;
    };
  }

  get current(): Intake | null {
    return this.view;
  }

  private show(view: Intake | null): void {
    this.view = view;
    this.deps.onChange(view);
  }

  private stopCheck(): void {
    const id = this.checkId;
    this.checkId = null;
    if (id) void this.deps.invoke("cancel_folder_check", { checkId: id }).catch(() => {});
  }

  private live(a: Attempt): void {
    if (a.epoch !== this.epoch) throw new Superseded();
  }

  // Stops the running attempt in the program and forgets it.
  cancel(): void {
    this.stopCheck();
    this.epoch += 1;
    this.show(null);
  }

  dispose(): void {
    this.stopCheck();
    this.epoch += 1;
  }

  // A new attempt supersedes the running one.
  private run(name: string, first: OpenStep, body: (a: Attempt) => Promise<void>): Promise<void> {
    this.stopCheck();
    this.epoch += 1;
    const a: Attempt = { epoch: this.epoch, step: first, began: Date.now() };
    return body(a).catch((e: unknown) => {
      if (e instanceof Superseded || a.epoch !== this.epoch) return;
      this.checkId = null;
      if (errorCode(e) === FOLDER_CHECK_CANCELLED) {
        this.show(null);
        return;
      }
      this.failed(a, TEXT.projectOpen.cantOpen(name), openFailureLine(e));
    });
  }

  private failed(a: Attempt, title: string, line: string): void {
    this.deps.report("desktop.project_open_failed", { step: a.step });
    this.show({ kind: "refused", title, line });
  }

  // A picked folder, or one of the projects the check found below a folder:
  // checked, bound to a chat and opened as its additions say.
  openFolderAsking(folder: string): Promise<void> {
    return this.run(baseName(folder), "scan", (a) => this.checkAndOpen(a, folder));
  }

  // A path from the import: a folder, a project.godot or a zip.
  openPath(path: string): Promise<void> {
    return this.run(baseName(path), "inspect", async (a) => {
      const s = intakeStep(path, readOpenPath(await this.deps.invoke("inspect_open_path", { path })));
      this.live(a);
      if (s.do === "refuse") this.failed(a, TEXT.projectOpen.cantOpen(baseName(path)), s.line);
      else if (s.do === "ask-existing") this.show({ kind: "existing", zipPath: s.zipPath, folderPath: s.folderPath });
      else if (s.do === "open") await this.checkAndOpen(a, s.folderPath);
      else if (s.choices.length > 1) this.show({ kind: "choose", zipPath: s.zipPath, choices: s.choices });
      else await this.unpackAndOpen(a, s.zipPath, null);
    });
  }

  // "Create project here", or the empty folder's question answered: a
  // Godot project made in the checked folder (in a subfolder when the
  // folder already had files).
  createHere(folder: string, worldKind: WorldKind | null = null): Promise<void> {
    return this.run(baseName(folder), "create", async (a) => {
      this.show({ kind: "busy", line: TEXT.projectOpen.creating, path: folder });
      let made;
      try {
        made = await createFirstConversationProject(this.deps.invoke, { name: projectNameFromSentence(baseName(folder)), parent: null, inPlace: folder, description: "", choices: { worldKind, renderer: "forward_plus", git: false } });
      } catch (e) {
        this.live(a);
        if (!(e instanceof FirstProjectRefused)) this.deps.report("desktop.first_project_failed", createFailureReport(errorText(e)));
        return this.failed(a, TEXT.projectOpen.cantOpen(baseName(folder)), firstProjectFailure(e, false));
      }
      this.live(a);
      const sessionId = await this.deps.adopt(made.chat);
      unhideProject(made.chat.folderPath || folder);
      this.live(a);
      a.step = "open";
      this.show(null);
      if (made.note) this.deps.info(made.note);
      this.deps.report("desktop.first_project_created", { kind: "blank", folderSource: "in-place", template: null, fallback: null, ms: Date.now() - a.began });
      this.opened(sessionId);
    });
  }

  // "Import from Unity…": a new Godot project made from the Unity project
  // in `folder`; `source` says where the person found it.
  importUnity(folder: string, source: "folder" | "hub" = "folder"): Promise<void> {
    return this.run(baseName(folder), "create", async (a) => {
      const checkId = newCheckId();
      this.checkId = checkId;
      this.show({ kind: "busy", line: TEXT.firstConversation.step(TEXT.firstConversation.verbs.import, baseName(folder)), path: folder });
      let answer: unknown;
      try {
        answer = await this.deps.invoke("convert_unity_project", { folderPath: folder, scope: null, source, checkId });
      } catch (e) {
        this.live(a);
        this.checkId = null;
        if (errorCode(e) === FOLDER_CHECK_CANCELLED) return this.show(null);
        this.deps.report("desktop.project_open_failed", { step: a.step });
        return this.show({ kind: "unity-failed", folderPath: folder, line: errorText(e).trim() || TEXT.projectOpen.noReason, projectPath: null });
      }
      this.live(a);
      this.checkId = null;
      const result = readUnityImport(answer);
      if (result.kind === "failed") {
        if (result.stopped) return this.show(null);
        this.deps.report("desktop.project_open_failed", { step: a.step });
        return this.show({ kind: "unity-failed", folderPath: folder, line: result.message ?? TEXT.projectOpen.noReason, projectPath: result.projectPath });
      }
      this.deps.info(TEXT.firstConversation.unity.imported(baseName(folder)));
      await this.checkAndOpen(a, result.projectPath);
    });
  }

  // "Delete" on a failed Unity import: the half-made project goes.
  deleteFailedImport(projectPath: string): Promise<void> {
    return this.run(baseName(projectPath), "create", async (a) => {
      await this.deps.invoke("delete_failed_unity_import", { projectPath });
      this.live(a);
      this.show(null);
    });
  }

  // One project of a zip holding several.
  chooseZipProject(zipPath: string, choice: string): Promise<void> {
    return this.run(baseName(zipPath), "unpack", (a) => this.unpackAndOpen(a, zipPath, choice));
  }

  private async unpackAndOpen(a: Attempt, zipPath: string, choice: string | null): Promise<void> {
    a.step = "unpack";
    const checkId = newCheckId();
    this.checkId = checkId;
    this.show({ kind: "busy", line: TEXT.projectOpen.unpacking(baseName(zipPath)), path: zipPath });
    const folder = readUnpackedFolder(await this.deps.invoke("unpack_project_zip", { zipPath, checkId }));
    this.live(a);
    await this.checkAndOpen(a, choice ? chosenFolder(folder, choice) : folder);
  }

  private async checkAndOpen(a: Attempt, folder: string): Promise<void> {
    const O = TEXT.projectOpen;
    a.step = "scan";
    const checkId = newCheckId();
    this.checkId = checkId;
    this.show({ kind: "busy", line: O.checking(baseName(folder)), path: folder });
    const scan = readOpenScan(await this.deps.invoke("scan_folder", { folderPath: folder, checkId }));
    this.live(a);
    this.checkId = null;
    const d = openDecision(folder, scan);
    if (d.do === "choose") return this.show({ kind: "within", folderPath: folder, projects: d.projects });
    if (d.do === "empty") return this.show({ kind: "empty", folderPath: d.folderPath });
    if (d.do === "no-project") {
      this.deps.report("desktop.project_open_failed", { step: a.step });
      // A Unity project is offered its import; any failure to tell leaves
      // the plain card.
      const unity = await this.deps
        .invoke("unity_project_facts", { folderPath: d.folderPath, source: "folder" })
        .then(readUnityFacts, () => null)
        .catch(() => null);
      this.live(a);
      if (unity) return this.show({ kind: "unity", folderPath: d.folderPath, version: unity.unityVersion });
      return this.show({ kind: "no-project", folderPath: d.folderPath });
    }
    if (d.do === "refuse") return this.failed(a, O.cantOpen(baseName(d.folderPath)), d.line);
    a.step = "bind";
    const sessionId = await this.deps.bind(d.folderPath);
    // Opening a folder again puts its project back on Home's list.
    unhideProject(d.folderPath);
    this.live(a);
    a.step = "open";
    if (d.found) this.deps.info(O.foundOne(d.found, baseName(folder)));
    this.deps.report("desktop.first_project_created", { kind: "opened", folderSource: "chosen", template: null, fallback: null, ms: Date.now() - a.began });
    if (await this.openProjectAsking(a, sessionId, d.folderPath)) {
      this.show(null);
      this.opened(sessionId);
    }
  }

  // Opens a bound chat's project as its additions say; false while a
  // question waits for an answer.
  private async openProjectAsking(a: Attempt, sessionId: string, folderPath: string): Promise<boolean> {
    const chatId = chatIdOf(sessionId);
    let answer: unknown;
    try {
      answer = await this.deps.invoke("project_additions", { chatId });
    } catch (e) {
      this.live(a);
      if (errorCode(e) === "command_not_found") return true;
      throw e;
    }
    this.live(a);
    const additions = readProjectAdditions(answer);
    // Two editors on one project overwrite each other's saves: asked once.
    if (additions.openInGodot) {
      this.show({ kind: "godot-open", sessionId, folderPath, name: additions.projectName, additions: { ...additions, openInGodot: false } });
      return false;
    }
    return this.openAsAdditionsSay(a, sessionId, folderPath, additions);
  }

  private async openAsAdditionsSay(a: Attempt, sessionId: string, folderPath: string, additions: ProjectAdditions): Promise<boolean> {
    const chatId = chatIdOf(sessionId);
    const step = additionsStep(additions);
    if (step.do === "ask") return this.askAdditions(sessionId, folderPath, additions, step.play);
    if (step.do === "editor") {
      try {
        await this.inEditor(folderPath, { chatId });
      } catch (e) {
        // The program wants the person's yes after all: the same question.
        if (errorCode(e) !== ADDITIONS_UNCONFIRMED) throw e;
        this.live(a);
        return this.askAdditions(sessionId, folderPath, additions, false);
      }
    } else if (step.do === "godot") await this.deps.invoke("open_in_godot", { chatId });
    this.live(a);
    return true;
  }

  // The additions question on the card; one at a time (a new one replaces
  // the one before, which then opens nothing). With no card on screen the
  // open fails instead of waiting on a question no one sees.
  private askAdditions(sessionId: string, folderPath: string, additions: ProjectAdditions, play: boolean): false {
    if (this.places === 0) throw new Error(ADDITIONS_CARD_UNMOUNTED);
    this.show({ kind: "additions", sessionId, folderPath, name: additions.projectName, additions: additions.additions, play });
    return false;
  }

  // The editor opens the project; the "Opening project" wait shows until it
  // has.
  private inEditor(folderPath: string, args: { chatId: string; confirmAdditions?: boolean }): Promise<unknown> {
    this.show({ kind: "opening", path: folderPath, since: Date.now(), chatId: args.chatId });
    return this.deps.invoke("open_project_in_editor", args);
  }

  // "Open anyway" when the project is open in the user's own Godot.
  openAnyway(): Promise<void> {
    const view = this.view;
    if (view?.kind !== "godot-open") return Promise.resolve();
    return this.run(view.name ?? baseName(view.folderPath), "open", async (a) => {
      if (await this.openAsAdditionsSay(a, view.sessionId, view.folderPath, view.additions)) {
        this.show(null);
        this.opened(view.sessionId);
      }
    });
  }

  // The answer to the additions question on the card.
  answerAdditions(choice: "add" | "without" | "cancel"): Promise<void> {
    const view = this.view;
    if (view?.kind !== "additions") return Promise.resolve();
    this.deps.report("desktop.project_additions_answered", { answer: choice === "add" ? "add_and_open" : choice === "without" ? "open_without" : "cancel" });
    if (choice === "cancel") {
      this.cancel();
      return Promise.resolve();
    }
    return this.run(view.name ?? baseName(view.folderPath), "open", async (a) => {
      const chatId = chatIdOf(view.sessionId);
      this.show({ kind: "busy", line: TEXT.projectOpen.opening, path: view.folderPath });
      if (choice === "without") {
        await this.deps.invoke("open_in_godot", { chatId });
        // The chat stays here; its band offers adding Zembrook later.
        setEditorBand(chatId, { kind: "read-only" });
      }
      else if (view.play) {
        await this.deps.invoke("add_zembrook_for_play", { chatId });
        this.live(a);
        await this.deps.invoke("open_in_godot", { chatId });
      } else await this.inEditor(view.folderPath, { chatId, confirmAdditions: true });
      this.live(a);
      this.show(null);
      this.opened(view.sessionId);
    });
  }
}
