// The New project dialog: name, location, 2D or 3D, renderer, Git and the
// first message. Templates come from the program's catalogue, which this
// page does not read yet, so every project starts blank.
import { useEffect, useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { errorCode, errorText } from "../ipc/errors";
import { isRecord } from "../ipc/contracts/read";
import { normalizeChat, type Chat } from "../ipc/contracts/snapshot";
import { createProjectErrorMessage, FIRST_MESSAGE_MAX_BYTES, projectNameFromIdea, projectNameProblem } from "./names";
import type { JsonValue } from "../ipc/generated/commands";

export type WorldKind = "2d" | "3d";
export type Renderer = "forward_plus" | "mobile" | "gl_compatibility";
export const PROJECT_RENDERERS: readonly Renderer[] = ["forward_plus", "mobile", "gl_compatibility"];
export type ProjectChoices = { worldKind: WorldKind | null; renderer: Renderer; git: boolean };
export const DEFAULT_CHOICES: ProjectChoices = { worldKind: null, renderer: "forward_plus", git: true };

// Steps after the project exists that failed: the project stays, and the
// person is told which step to redo.
export type Created = { chat: Chat; firstMessage: string | null; note: string | null; stepFailures: { action: string; error: unknown }[] };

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

// Creates the project chat, sets its renderer and Git when asked, and keeps
// the first message as the chat's first-open thread, held until the chat
// sends it.
export async function createProject(sync: LocalSync, name: string, parent: string, description: string, choices: ProjectChoices = DEFAULT_CHOICES): Promise<Created> {
  const answer = await sync.invoke("create_project_chat", { title: name, parentFolderPath: parent, worldKind: choices.worldKind });
  const chat = normalizeChat(isRecord(answer) && isRecord(answer.chat) ? answer.chat : answer);
  const stepFailures: Created["stepFailures"] = [];
  const folderPath = chat.folderPath;
  if (choices.renderer !== "forward_plus" && folderPath)
    await sync.invoke("set_project_renderer", { folderPath, renderer: choices.renderer }).catch((error: unknown) => stepFailures.push({ action: TEXT.newProject.settingRenderer, error }));
  if (choices.git && folderPath)
    await sync.invoke("set_up_version_control", { folderPath }).catch((error: unknown) => {
      if (errorCode(error) !== "version_control_already_set_up") stepFailures.push({ action: TEXT.newProject.settingUpGit, error });
    });
  const note = folderPath ? fallbackNote(answer, parent, folderPath) : null;
  const message = description.trim();
  if (message !== "") {
    const sessionId = `local:${chat.id}`;
    await sync.invoke("write_first_open_thread", {
      sessionId,
      thread: { sessionId, heldPrompt: message, lines: [{ who: TEXT.newProject.you, text: message }, { who: TEXT.newProject.zembrook, text: TEXT.newProject.ready }], flushed: false },
    });
  }
  return { chat, firstMessage: message === "" ? null : message, note, stepFailures };
}

export function NewProjectDialog({
  open,
  idea,
  sync,
  onClose,
  onCreated,
  browserTab = false,
}: {
  browserTab?: boolean;
  open: boolean;
  idea: string;
  sync: LocalSync;
  onClose: () => void;
  onCreated: (c: Created) => void;
}) {
  const N = TEXT.newProject;
  const [name, setName] = useState(() => (idea.trim() ? projectNameFromIdea(idea) : N.firstName));
  const [description, setDescription] = useState(idea);
  const [parent, setParent] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const report = (eventName: string, metadata: { [key: string]: JsonValue }) =>
    void sync.invoke("report_unsigned_desktop_event", { eventName, metadata }).catch(() => {});
  useEffect(() => {
    report("desktop.new_project_dialog_opened", { from: idea.trim() ? "home_box" : "command", hadText: idea.trim() !== "" });
    // Reported once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  const close = (reason: "cancelled" | "escape") => {
    report("desktop.new_project_dialog_closed", { reason });
    onClose();
  };
  const [choices, setChoices] = useState<ProjectChoices>(() => ({ worldKind: null, renderer: browserTab ? "gl_compatibility" : "forward_plus", git: !browserTab }));
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    sync.invoke("default_project_parent_folder").then(
      (v) => {
        if (live && typeof v === "string" && v !== "") setParent((p) => p ?? v);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [sync]);
  const tooLong = new TextEncoder().encode(description.trim()).length > FIRST_MESSAGE_MAX_BYTES;
  const held = projectNameProblem(name) ?? (parent ? null : N.noLocation) ?? (tooLong ? N.tooLong : null);
  const create = () => {
    if (held || busy || !parent) return;
    setBusy(true);
    setFailure(null);
    createProject(sync, name.trim(), parent, description, choices).then(
      (c) => {
        setBusy(false);
        report("desktop.new_project_dialog_closed", { reason: "created" });
        onCreated(c);
      },
      (e: unknown) => {
        setBusy(false);
        setFailure(createProjectErrorMessage(errorText(e)));
      },
    );
  };
  const browse = () => {
    sync.invoke("pick_folder", { title: N.chooseLocation, defaultPath: parent, canCreateDirectories: true }).then(
      (v) => {
        if (typeof v === "string" && v !== "") setParent(v);
      },
      (e: unknown) => setFailure(errorText(e)),
    );
  };
  return (
    <ZbDialog open={open} onOpenChange={(o) => !o && !busy && close("escape")} title={N.title} className="zb-newproject">
      <form
        onSubmit={(e) => {
          e.preventDefault();
          create();
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            create();
          }
        }}
      >
        <label className="zb-field">
          <span>{N.nameLabel}</span>
          <input className="zb-input" value={name} onChange={(e) => setName(e.target.value)} autoFocus />
        </label>
        <div className="zb-field">
          <span>{N.location}</span>
          <div className="zb-row">
            <span className="zb-muted">{parent ? N.createsIn(parent) : N.noLocation}</span>
            <button type="button" className="zb-button" onClick={browse}>
              {N.browse}
            </button>
          </div>
        </div>
        <div className="zb-field">
          <span id="zb-np-kind">{N.kindLabel}</span>
          <div role="radiogroup" aria-labelledby="zb-np-kind" className="zb-segmented">
            {(["2d", "3d"] as const).map((k) => (
              <button
                key={k}
                type="button"
                role="radio"
                aria-checked={choices.worldKind === k}
                title={N.kinds[k][1]}
                onClick={() => setChoices((c) => ({ ...c, worldKind: c.worldKind === k ? null : k }))}
              >
                {N.kinds[k][0]}
              </button>
            ))}
          </div>
          {choices.worldKind && <span className="zb-muted">{N.kinds[choices.worldKind][1]}</span>}
        </div>
        <label className="zb-field">
          <span>{N.renderer}</span>
          <select className="zb-select" value={choices.renderer} onChange={(e) => setChoices((c) => ({ ...c, renderer: e.target.value as Renderer }))}>
            {PROJECT_RENDERERS.map((r) => (
              <option key={r} value={r}>
                {N.renderers[r][0]}
              </option>
            ))}
          </select>
          <span className="zb-muted">{`${N.renderers[choices.renderer][1]} ${N.rendererHelp}`}</span>
        </label>
        <div className="zb-field zb-row">
          <button type="button" role="switch" aria-checked={choices.git} aria-label={N.git} className="zb-switch" onClick={() => setChoices((c) => ({ ...c, git: !c.git }))}>
            <span />
          </button>
          <span>
            <span>{N.git}</span>
            <span className="zb-muted">{` ${N.gitHelp}`}</span>
          </span>
        </div>
        <label className="zb-field">
          <span>{N.describe}</span>
          <textarea className="zb-input" rows={4} value={description} onChange={(e) => setDescription(e.target.value)} />
          <span className="zb-muted">{N.describeHelp}</span>
        </label>
        {failure && (
          <p role="alert" className="zb-danger-text">
            {failure}
          </p>
        )}
        <div className="zb-row zb-end">
          <button type="button" className="zb-button" onClick={() => close("cancelled")} disabled={busy}>
            {TEXT.common.cancel}
          </button>
          <button type="submit" className="zb-button zb-primary" aria-disabled={!!held || busy} title={held ?? undefined}>
            {busy ? N.creating : N.create}
          </button>
        </div>
        {held && <p className="zb-muted">{held}</p>}
      </form>
    </ZbDialog>
  );
}
