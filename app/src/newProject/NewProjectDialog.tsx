// The New project dialog: name, location, 2D or 3D, start from a blank
// project or a catalogue template, renderer (a template keeps its own), Git
// with an author when git knows none, and the first message.
//
// Today the program registers neither the catalogue (`templates_list`,
// `template_create_project_chat`, `template_download_cancel`) nor the Git
// author check (`version_control_identity_known`): "Template" then shows the
// catalogue's failure line ("Command templates_list not found") and keeps
// Create held, and a failed author check counts as an author known, so Git
// is set up without one. The GitHub connection offered beside the author
// fields belongs to the version-control screens and is not here.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { errorCode, errorText } from "../ipc/errors";
import { isRecord } from "../ipc/contracts/read";
import { normalizeChat, type Chat } from "../ipc/contracts/snapshot";
import { createFailureReport, createProjectErrorMessage, FIRST_MESSAGE_MAX_BYTES, projectNameFromIdea, projectNameProblem } from "./names";
import { listen } from "../ipc/core";
import { readTemplateCatalogue, readTemplateProgress, templateRequest, type TemplateEntry, type TemplateProgress } from "../ipc/contracts/templates";
import { authorEmailProblem, heldReason, nextProgress, progressLine, templateDetail, templateFailure, templatesOfKind, type Author } from "./templates";
import type { JsonValue } from "../ipc/generated/commands";

export type WorldKind = "2d" | "3d";
export type Renderer = "forward_plus" | "mobile" | "gl_compatibility";
export const PROJECT_RENDERERS: readonly Renderer[] = ["forward_plus", "mobile", "gl_compatibility"];
export type ProjectChoices = { worldKind: WorldKind | null; renderer: Renderer; git: boolean; template?: TemplateEntry | null; author?: Author | null };
export const DEFAULT_CHOICES: ProjectChoices = { worldKind: null, renderer: "forward_plus", git: true };
export const TEMPLATE_PROGRESS_EVENT = "template-download-progress";

// Steps after the project exists that failed: the project stays, and the
// person is told which step to redo.
export type Created = { chat: Chat; firstMessage: string | null; note: string | null; stepFailures: { action: string; error: unknown }[]; fallback?: string | null };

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
  const template = choices.template ?? null;
  const answer = template
    ? await sync.invoke("template_create_project_chat", { template: templateRequest(template), title: name, parentFolderPath: parent })
    : await sync.invoke("create_project_chat", { title: name, parentFolderPath: parent, worldKind: choices.worldKind });
  const chat = normalizeChat(isRecord(answer) && isRecord(answer.chat) ? answer.chat : answer);
  const stepFailures: Created["stepFailures"] = [];
  const folderPath = chat.folderPath;
  // A template keeps its own renderer.
  if (!template && choices.renderer !== "forward_plus" && folderPath)
    await sync.invoke("set_project_renderer", { folderPath, renderer: choices.renderer }).catch((error: unknown) => stepFailures.push({ action: TEXT.newProject.settingRenderer, error }));
  if (choices.git && folderPath)
    await sync.invoke("set_up_version_control", choices.author ? { folderPath, authorName: choices.author.name.trim(), authorEmail: choices.author.email.trim() } : { folderPath }).catch((error: unknown) => {
      if (errorCode(error) !== "version_control_already_set_up") stepFailures.push({ action: TEXT.newProject.settingUpGit, error });
    });
  const note = folderPath ? fallbackNote(answer, parent, folderPath) : null;
  const message = description.trim();
  if (message !== "") {
    const sessionId = `local:${chat.id}`;
    await sync.invoke("write_first_open_thread", {
      sessionId,
      thread: { sessionId, heldPrompt: message, lines: [{ speaker: TEXT.newProject.you, text: message }, { speaker: TEXT.newProject.zembrook, text: TEXT.newProject.ready }], flushed: false },
    });
  }
  const fallback = isRecord(answer) && typeof answer.folderFallback === "string" ? answer.folderFallback : null;
  return { chat, firstMessage: message === "" ? null : message, note, stepFailures, fallback };
}

// Milliseconds since the press, for the creation's product event.
function startClock(): () => number {
  const began = Date.now();
  return () => Date.now() - began;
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
  const NT = TEXT.newProjectTemplates;
  const [name, setName] = useState(() => (idea.trim() ? projectNameFromIdea(idea) : N.firstName));
  const [description, setDescription] = useState(idea);
  const [parent, setParent] = useState<string | null>(null);
  const [parentChosen, setParentChosen] = useState(false);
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
  // The catalogue, read when "Template" is first chosen (again after a failure).
  const [fromTemplate, setFromTemplate] = useState(false);
  const [catalogue, setCatalogue] = useState<{ state: "idle" | "loading" | "ready" | "failed"; list: TemplateEntry[]; failure: string | null }>({ state: "idle", list: [], failure: null });
  const [templateId, setTemplateId] = useState<string | null>(null);
  const [progress, setProgress] = useState<TemplateProgress | null>(null);
  const making = useRef<string | null>(null);
  const chooseTemplate = () => {
    setFromTemplate(true);
    if (catalogue.state === "loading" || catalogue.state === "ready") return;
    setCatalogue({ state: "loading", list: [], failure: null });
    sync.invoke("templates_list").then(
      (v) => {
        try {
          setCatalogue({ state: "ready", list: readTemplateCatalogue(v), failure: null });
        } catch (e) {
          setCatalogue({ state: "failed", list: [], failure: errorText(e) });
        }
      },
      (e: unknown) => setCatalogue({ state: "failed", list: [], failure: errorText(e) }),
    );
  };
  const shown = templatesOfKind(catalogue.list, choices.worldKind);
  const template = fromTemplate ? (shown.find((t) => t.id === templateId) ?? null) : null;
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    void listen(TEMPLATE_PROGRESS_EVENT, (payload) => {
      const id = making.current;
      if (id) setProgress((p) => nextProgress(p, id, readTemplateProgress(payload)));
    }).then((s) => (live ? (stop = s) : s()));
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  // Whether git knows an author, asked once; a failed ask counts as known.
  const [authorKnown, setAuthorKnown] = useState<boolean | null>(null);
  const [author, setAuthor] = useState<Author>({ name: "", email: "" });
  useEffect(() => {
    if (!choices.git || authorKnown !== null) return;
    let live = true;
    sync.invoke("version_control_identity_known").then(
      (v) => live && setAuthorKnown(v !== false),
      () => live && setAuthorKnown(true),
    );
    return () => {
      live = false;
    };
  }, [sync, choices.git, authorKnown]);
  const authorNeeded = choices.git && authorKnown === false;
  const tooLong = new TextEncoder().encode(description.trim()).length > FIRST_MESSAGE_MAX_BYTES;
  const held = heldReason({
    nameProblem: projectNameProblem(name),
    hasLocation: parent !== null,
    fromTemplate,
    templateChosen: template !== null,
    templatesLoading: catalogue.state === "loading",
    authorNeeded,
    author,
    tooLong,
  });
  const create = () => {
    if (held || busy || !parent) return;
    setBusy(true);
    setFailure(null);
    setProgress(null);
    making.current = template?.id ?? null;
    const elapsed = startClock();
    createProject(sync, name.trim(), parent, description, { ...choices, template, author: authorNeeded ? author : null }).then(
      (c) => {
        making.current = null;
        setBusy(false);
        report("desktop.first_project_created", { kind: template ? "template" : "blank", folderSource: parentChosen ? "chosen" : "default", template: template?.id ?? null, fallback: c.fallback ?? null, ms: elapsed() });
        report("desktop.new_project_dialog_closed", { reason: "created" });
        onCreated(c);
      },
      (e: unknown) => {
        making.current = null;
        setBusy(false);
        report("desktop.first_project_failed", createFailureReport(errorText(e)));
        setFailure(template ? templateFailure(e) : createProjectErrorMessage(errorText(e)));
      },
    );
  };
  // Cancel while a template downloads stops the download; the creation then
  // fails as cancelled.
  const cancelDownload = () => {
    const id = making.current;
    if (id) sync.invoke("template_download_cancel", { id }).catch((e: unknown) => setFailure(errorText(e)));
  };
  const browse = () => {
    sync.invoke("pick_folder", { title: N.chooseLocation, defaultPath: parent, canCreateDirectories: true }).then(
      (v) => {
        if (typeof v === "string" && v !== "") {
          setParent(v);
          setParentChosen(true);
        }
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
        <div className="zb-field">
          <span id="zb-np-from">{NT.startFrom}</span>
          <div role="radiogroup" aria-labelledby="zb-np-from" className="zb-segmented">
            <button type="button" role="radio" aria-checked={!fromTemplate} onClick={() => setFromTemplate(false)}>
              {NT.blank}
            </button>
            <button type="button" role="radio" aria-checked={fromTemplate} onClick={chooseTemplate}>
              {NT.template}
            </button>
          </div>
          {fromTemplate && catalogue.state === "loading" && <span className="zb-muted">{NT.reading}</span>}
          {fromTemplate && catalogue.state === "failed" && (
            <span role="alert" className="zb-danger-text">
              {catalogue.failure}
            </span>
          )}
          {fromTemplate && catalogue.state === "ready" && shown.length === 0 && (
            <span className="zb-muted">{NT.none(choices.worldKind ? N.kinds[choices.worldKind][0] : null)}</span>
          )}
          {fromTemplate && shown.length > 0 && (
            <div role="radiogroup" aria-label={NT.template} className="zb-template-list">
              {shown.map((t) => (
                <button key={t.id} type="button" role="radio" aria-checked={t.id === templateId} className="zb-template-row" onClick={() => setTemplateId(t.id)}>
                  <strong>{t.name}</strong>
                  <span className="zb-muted">{templateDetail(t)}</span>
                </button>
              ))}
            </div>
          )}
        </div>
        {!fromTemplate && (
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
        )}
        <div className="zb-field zb-row">
          <button type="button" role="switch" aria-checked={choices.git} aria-label={N.git} className="zb-switch" onClick={() => setChoices((c) => ({ ...c, git: !c.git }))}>
            <span />
          </button>
          <span>
            <span>{N.git}</span>
            <span className="zb-muted">{` ${N.gitHelp}`}</span>
          </span>
        </div>
        {authorNeeded && (
          <div className="zb-field">
            <div className="zb-row">
              <label className="zb-field">
                <span>{NT.gitName}</span>
                <input className="zb-input" value={author.name} autoComplete="name" onChange={(e) => setAuthor((a) => ({ ...a, name: e.target.value }))} />
              </label>
              <label className="zb-field">
                <span>{NT.gitEmail}</span>
                <input
                  className="zb-input"
                  type="email"
                  value={author.email}
                  autoComplete="email"
                  placeholder={NT.gitEmailPlaceholder}
                  aria-invalid={authorEmailProblem(author) !== null}
                  onChange={(e) => setAuthor((a) => ({ ...a, email: e.target.value }))}
                />
              </label>
            </div>
            {authorEmailProblem(author) ? <span className="zb-danger-text">{authorEmailProblem(author)}</span> : <span className="zb-muted">{NT.gitIdentityHelp}</span>}
          </div>
        )}
        <label className="zb-field">
          <span>{N.describe}</span>
          <textarea className="zb-input" rows={4} value={description} onChange={(e) => setDescription(e.target.value)} />
          <span className="zb-muted">{N.describeHelp}</span>
        </label>
        {busy && progress && (
          <p role="status" className="zb-muted">
            {progressLine(progress)}
          </p>
        )}
        {failure && (
          <p role="alert" className="zb-danger-text">
            {failure}
          </p>
        )}
        <div className="zb-row zb-end">
          {busy && template ? (
            <button type="button" className="zb-button" onClick={cancelDownload}>
              {TEXT.common.cancel}
            </button>
          ) : (
            <button type="button" className="zb-button" onClick={() => close("cancelled")} disabled={busy}>
              {TEXT.common.cancel}
            </button>
          )}
          <button type="submit" className="zb-button zb-primary" aria-disabled={!!held || busy} title={held ?? undefined}>
            {busy ? N.creating : N.create}
          </button>
        </div>
        {held && <p className="zb-muted">{held}</p>}
      </form>
    </ZbDialog>
  );
}
