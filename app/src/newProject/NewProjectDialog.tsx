// The New project dialog: name, location, 2D or 3D, start from a blank
// project or a catalogue template, renderer (a template keeps its own), Git
// with an author when git knows none, and the first message.
//
// The program does not register the Git author check
// (`version_control_identity_known`) yet: a failed author check counts as an
// author known, so Git is set up without one. The GitHub connection offered
// beside the author fields belongs to the version-control screens and is not
// here.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { errorText } from "../ipc/errors";
import { createFailureReport, FIRST_MESSAGE_MAX_BYTES, projectFolderPath, projectNameFromIdea, projectNameProblem } from "./names";
import { listen } from "../ipc/core";
import { readPickedPath } from "../ipc/contracts/settings";
import { readTemplateCatalogue, readTemplateProgress, type TemplateEntry, type TemplateProgress } from "../ipc/contracts/templates";
import { authorEmailProblem, heldReason, nextProgress, progressLine, templateDetail, templatesOfKind, type Author } from "./templates";
import type { JsonValue } from "../ipc/generated/commands";
import { createFirstConversationProject, FirstProjectRefused, firstProjectFailure, PROJECT_RENDERERS, type Created, type ProjectChoices, type Renderer } from "./firstConversation";
import { WaitDialog } from "./WaitDialog";
import { waitView } from "./wait";

export { DEFAULT_CHOICES, PROJECT_RENDERERS, type Created, type ProjectChoices, type Renderer, type WorldKind } from "./firstConversation";
export const TEMPLATE_PROGRESS_EVENT = "template-download-progress";

// Milliseconds since the press, for the creation's product event.
// The wait dialog counts from `began`.
function startClock(): { began: number; elapsed: () => number } {
  const began = Date.now();
  return { began, elapsed: () => Date.now() - began };
}

export function NewProjectDialog({
  open,
  idea,
  sync,
  report,
  onClose,
  onCreated,
  browserTab = false,
}: {
  browserTab?: boolean;
  open: boolean;
  idea: string;
  sync: LocalSync;
  // Usage rows, through the shell's one path.
  report: (eventName: string, metadata: { [key: string]: JsonValue }) => void;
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
  const [since, setSince] = useState(0);
  useEffect(() => {
    report("desktop.new_project_dialog_opened", { from: idea.trim() ? "home_box" : "command", hadText: idea.trim() !== "" });
    // Reported once, when the dialog opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  // The app closing takes the open dialog with it; the page goes before
  // any later report, so this one is posted as it hides.
  useEffect(() => {
    if (!open) return;
    const onHide = () => report("desktop.new_project_dialog_closed", { reason: "app_closed" });
    window.addEventListener("pagehide", onHide);
    return () => window.removeEventListener("pagehide", onHide);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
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
    const { began, elapsed } = startClock();
    setSince(began);
    createFirstConversationProject((command, args) => sync.invoke(command as never, args as never), { name: name.trim(), parent, description, choices: { ...choices, template, author: authorNeeded ? author : null } }).then(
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
        if (!(e instanceof FirstProjectRefused)) report("desktop.first_project_failed", createFailureReport(errorText(e)));
        setFailure(firstProjectFailure(e, template !== null));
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
        const picked = readPickedPath(v);
        if (picked !== null) {
          setParent(picked);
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
            <span className="zb-muted">{parent ? (projectNameProblem(name) === null ? TEXT.firstConversation.createsPath(projectFolderPath(parent, name.trim())) : N.createsIn(parent)) : N.noLocation}</span>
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
      {/* A template's download shows its own progress and Cancel here. */}
      {busy && !template && <WaitDialog view={waitView("creating")} since={since} />}
    </ZbDialog>
  );
}
