// The New project dialog: name, location and the first message.
import { useEffect, useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { errorText } from "../ipc/errors";
import { isRecord } from "../ipc/contracts/read";
import { normalizeChat, type Chat } from "../ipc/contracts/snapshot";
import { createProjectErrorMessage, FIRST_MESSAGE_MAX_BYTES, projectNameFromIdea, projectNameProblem } from "./names";

export type Created = { chat: Chat; firstMessage: string | null };

// Creates the project chat and keeps the first message as the chat's
// first-open thread, held until the chat sends it.
export async function createProject(sync: LocalSync, name: string, parent: string, description: string): Promise<Created> {
  const answer = await sync.invoke("create_project_chat", { title: name, parentFolderPath: parent, worldKind: null });
  const chat = normalizeChat(isRecord(answer) && isRecord(answer.chat) ? answer.chat : answer);
  const message = description.trim();
  if (message !== "") {
    const sessionId = `local:${chat.id}`;
    await sync.invoke("write_first_open_thread", {
      sessionId,
      thread: { sessionId, heldPrompt: message, lines: [{ who: TEXT.newProject.you, text: message }, { who: TEXT.newProject.zembrook, text: TEXT.newProject.ready }], flushed: false },
    });
  }
  return { chat, firstMessage: message === "" ? null : message };
}

export function NewProjectDialog({
  open,
  idea,
  sync,
  onClose,
  onCreated,
}: {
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
    createProject(sync, name.trim(), parent, description).then(
      (c) => {
        setBusy(false);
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
    <ZbDialog open={open} onOpenChange={(o) => !o && !busy && onClose()} title={N.title} className="zb-newproject">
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
          <button type="button" className="zb-button" onClick={onClose} disabled={busy}>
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
