// The "Chats" popover of the chat screen's title bar: search, new chat, and the rows
// with their last-turn line; open, rename (F2), pin, archive and delete
// (Del) with its confirmation. Every change goes through the controller's
// reads and the list is read again after it.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../../text/text";
import { errorCode, errorText } from "../../ipc/errors";
import { Popover } from "../picker/Popover";
import { ZbDialog } from "../../menus/Zb";
import type { DirectorTurns } from "../../controller/turns";
import { chatIdOf, sessionOf } from "../../controller/turns";
import { RenameBox } from "./RenameBox";
import { TitleLabel } from "../../shell/TitleLabel";
import { deleteChats, setChatArchived, setChatPinned } from "../../controller/chatReads";
import { chatListFailure, chatRows, lastTurnLine, lastTurnLineStale, listed, searchChats, type ChatRow, type RowInputs } from "./chatRows";
import { useEditorCommand } from "../../menus/editorCommands";

const W = TEXT.director.chats;
// Last-turn lines are read once per chat and page, and again when the chat
// was updated since (a later turn), for at most this many rows at a time;
// the older line shows until the new one is read.
export const CHAT_LIST_LINES_MAX = 50;
const lines = new Map<string, { at: number; line: string | null }>();

async function readLastTurnLine(turns: DirectorTurns, chatId: string): Promise<string | null> {
  const { changes, files } = await turns.chatLastTurn(sessionOf(chatId));
  return lastTurnLine(changes, files);
}

export function ChatList({ turns, inputs, current, folderPath, readChats, onOpen }: {
  turns: DirectorTurns;
  inputs: Omit<RowInputs, "now">;
  current: string;
  folderPath: string | null;
  readChats: () => Promise<void>;
  // `beside`: Ctrl or Cmd+click, the chat opens beside the current one.
  onOpen: (sessionId: string, beside?: boolean) => void;
}) {
  const [open, setOpen] = useState(false);
  useEditorCommand("showChats", () => setOpen(true));
  // Ages are counted from when the list was opened.
  const [openedAt, setOpenedAt] = useState(0);
  const rows = open ? chatRows({ ...inputs, now: openedAt }) : [];
  const [query, setQuery] = useState("");
  const [renaming, setRenaming] = useState<{ sessionId: string; text: string } | null>(null);
  const [confirm, setConfirm] = useState<ChatRow | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [, setStamp] = useState(0);
  const list = useRef<HTMLUListElement>(null);
  const shown = searchChats(listed(rows), query);

  useEffect(() => {
    if (!open) return;
    let live = true;
    for (const r of shown.slice(0, CHAT_LIST_LINES_MAX)) {
      const id = chatIdOf(r.sessionId);
      const had = lines.get(id);
      if (!lastTurnLineStale(had, r.updatedAt)) continue;
      const at = r.updatedAt;
      lines.set(id, { at, line: had?.line ?? null });
      readLastTurnLine(turns, id).then(
        (l) => {
          if (lines.get(id)?.at === at) lines.set(id, { at, line: l });
          if (live) setStamp((n) => n + 1);
        },
        () => {},
      );
    }
    return () => {
      live = false;
    };
  });

  const act = (p: Promise<unknown>) => {
    setFailure(null);
    return p.then(
      () => readChats(),
      (e: unknown) => setFailure(chatListFailure(errorCode(e), errorText(e))),
    );
  };
  const saveRename = () => {
    if (!renaming) return;
    const r = renaming;
    setRenaming(null);
    void act(turns.renameChat(r.sessionId, r.text));
  };
  const askDelete = (r: ChatRow) => {
    if (turns.isSending(r.sessionId)) {
      setFailure(W.deleteRunning);
      return;
    }
    setOpen(false);
    setConfirm(r);
  };

  const onKey = (e: React.KeyboardEvent, r: ChatRow) => {
    if (renaming) return;
    const buttons = [...(list.current?.querySelectorAll<HTMLButtonElement>(".zb-chat-open") ?? [])];
    const at = buttons.indexOf(e.target as HTMLButtonElement);
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      buttons[Math.max(0, Math.min(buttons.length - 1, at + (e.key === "ArrowDown" ? 1 : -1)))]?.focus();
    } else if (e.key === "F2") {
      e.preventDefault();
      setRenaming({ sessionId: r.sessionId, text: r.title });
    } else if (e.key === "Delete") {
      e.preventDefault();
      askDelete(r);
    }
  };

  return (
    <>
      <Popover
        open={open}
        onOpen={() => {
          setOpenedAt(Date.now());
          setQuery("");
          setFailure(null);
          setOpen(true);
        }}
        onClose={() => {
          setOpen(false);
          setRenaming(null);
        }}
        pill={<TitleLabel glyph="☰" text={W.button} />}
        pillLabel={W.button}
        pillTitle={W.button}
        panelLabel={W.listLabel}
        width={320}
        closeOnLeave
        below
      >
        <input
          className="zb-input"
          type="search"
          aria-label={W.search}
          placeholder={W.search}
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown") {
              e.preventDefault();
              list.current?.querySelector<HTMLButtonElement>(".zb-chat-open")?.focus();
            }
          }}
        />
        {folderPath && (
          <button
            type="button"
            className="zb-button zb-small"
            onClick={() => {
              setOpen(false);
              turns.newChat(W.newChat, folderPath, { select: false }).then(
                (made) => readChats().then(() => onOpen(made)),
                (e: unknown) => setFailure(chatListFailure(errorCode(e), errorText(e))),
              );
            }}
          >
            {W.newChat}
          </button>
        )}
        {failure && (
          <p className="zb-danger-text" role="alert">
            {failure}
          </p>
        )}
        {shown.length === 0 && <p className="zb-muted">{query.trim() ? W.noMatch(query.trim()) : W.empty}</p>}
        <ul className="zb-chat-list" ref={list} aria-label={W.listLabel}>
          {shown.map((r) => {
            const line = lines.get(chatIdOf(r.sessionId))?.line ?? null;
            return (
              <li key={r.sessionId} className={`zb-chat-row${r.sessionId === current ? " zb-chat-current" : ""}`}>
                {renaming?.sessionId === r.sessionId ? (
                  <RenameBox className="zb-input zb-grow" title={r.title} text={renaming.text} onText={(text) => setRenaming({ ...renaming, text })} onSave={saveRename} onCancel={() => setRenaming(null)} />
                ) : (
                  <button
                    type="button"
                    className="zb-chat-open"
                    aria-current={r.sessionId === current ? "page" : undefined}
                    onClick={(e) => {
                      setOpen(false);
                      onOpen(r.sessionId, e.ctrlKey || e.metaKey);
                    }}
                    onKeyDown={(e) => onKey(e, r)}
                  >
                    <span className="zb-chat-title">{r.title}</span>
                    <span className="zb-muted">{[line, r.when].filter(Boolean).join(" · ")}</span>
                  </button>
                )}
                <button type="button" className="zb-button zb-small" aria-label={`${r.pinnedAt === null ? W.pin : W.unpin}: ${r.title}`} onClick={() => void act(setChatPinned(turns.sync, chatIdOf(r.sessionId), r.pinnedAt === null))}>
                  {r.pinnedAt === null ? W.pin : W.unpin}
                </button>
                <button type="button" className="zb-button zb-small" aria-label={`${r.archived ? W.unarchive : W.archive}: ${r.title}`} onClick={() => void act(setChatArchived(turns.sync, chatIdOf(r.sessionId), !r.archived))}>
                  {r.archived ? W.unarchive : W.archive}
                </button>
              </li>
            );
          })}
        </ul>
        <p className="zb-muted">{W.keys}</p>
      </Popover>
      <ZbDialog open={confirm !== null} onOpenChange={(o) => !o && !deleting && setConfirm(null)} title={confirm ? W.deleteTitle(confirm.title) : ""} description={W.deleteBody} focusLast>
        {failure && confirm && (
          <p className="zb-danger-text" role="alert">
            {failure}
          </p>
        )}
        <div className="zb-row zb-end">
          <button type="button" className="zb-button" disabled={deleting} onClick={() => setConfirm(null)}>
            {W.cancel}
          </button>
          <button
            type="button"
            className="zb-button zb-destructive"
            disabled={deleting}
            onClick={() => {
              if (!confirm) return;
              const r = confirm;
              setDeleting(true);
              setFailure(null);
              deleteChats(turns, [r.sessionId])
                .then(
                  () => {
                    setConfirm(null);
                    return readChats();
                  },
                  (e: unknown) => setFailure(chatListFailure(errorCode(e), errorText(e))),
                )
                .finally(() => setDeleting(false));
            }}
          >
            {deleting ? W.deleting : W.delete}
          </button>
        </div>
      </ZbDialog>
    </>
  );
}
