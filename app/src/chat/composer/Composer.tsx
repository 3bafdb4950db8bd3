// The message box: the draft, Send/Queue/Stop, the queue rows, the parked
// row, the mode pill and the keys. The screen hands in what to do; the box
// keeps only its own text.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { TEXT } from "../../text/text";
import type { Queue } from "./queue";
import type { ParkedSendState, TurnMode } from "../../controller/turns";
import { isOverSendCap, kilobytes, utf8Bytes, SEND_CAP_KB } from "./limits";
import type { Attachment } from "./attachments";
import { DIRECTOR_MESSAGE_MAX_UTF8_BYTES } from "../records/failures";
import { SLASH_COMMANDS, slashMatches } from "./slash";
import { atQuery, withoutAtQuery, type AssetChip } from "./assets";
import { AssetMenu, type AssetMenuHandle, type AssetSearchPort } from "./AssetMenu";
import type { ChatPermissionMode } from "../../ipc/contracts/snapshot";
import { nextPermission, type PermissionFamily } from "./permissions";
import { PermissionPill } from "./PermissionPill";
import { useEditorCommand } from "../../menus/editorCommands";
import { editorChannel } from "../../host/editorChannel";

const C = TEXT.director.composer;
export const DRAFT_PERSIST_MS = 300;
export const STOPPING_SHOWN_MS = 300;
export const HELD_REASON_MS = 4000;

export type ComposerProps = {
  text: string;
  onText: (text: string) => void;
  running: boolean;
  cancelling: boolean;
  asking: boolean;
  mode: TurnMode;
  queue: Queue;
  // What the queue waits for; the plain count when not given.
  queueHeader?: string;
  parked: ParkedSendState | null;
  parkedChatTitle: string | null;
  notice: string | null;
  onSend: (text: string) => void;
  onSendIntoTurn: (text: string) => void;
  onStop: () => void;
  onToggleMode: () => void;
  onPick: (digit: number) => void;
  onSubmitQuestion: () => void;
  // Page Up / Page Down turn the open question's pager.
  onQuestionPage?: (by: -1 | 1) => void;
  onRecall: () => string | null;
  onQueue: { remove: (id: string) => void; move: (id: string, by: -1 | 1) => void; moveTo?: (id: string, index: number) => void; sendNow: (id: string) => void; resume: () => void; joinFirst: () => void };
  onParked: { open: () => void; sendNow: () => void; cancel: () => void };
  // Lines above the box and pills of the controls row the screen adds.
  above?: ReactNode;
  controls?: ReactNode;
  attachments?: readonly Attachment[];
  onAttach?: () => void;
  onRemoveAttachment?: (path: string) => void;
  // A staged picture's preview (a PNG data URL, or null for none).
  previewAttachment?: (path: string) => Promise<string | null>;
  onPasteFiles?: (files: File[]) => void;
  onPasteLongText?: (text: string) => void;
  // "/model", "/compact", "/undo", "/review".
  onSlash?: (name: string) => void;
  // Staged pastes by path, with their line counts: "Paste as text" puts
  // the text back into the box.
  pastedLines?: Readonly<Record<string, number>>;
  onPasteAsText?: (path: string) => void;
  // Stages the whole box as a .txt file when it is too long to send.
  onAttachAsTxt?: () => void;
  assets?: readonly AssetChip[];
  assetSearch?: AssetSearchPort;
  onPickAsset?: (chip: AssetChip) => void;
  onRemoveAsset?: (referenceId: string) => void;
  // The context chips' row; chips count as something to send.
  contextRow?: ReactNode;
  contextCount?: number;
  // Why pictures cannot go with this chat's model; image chips are marked
  // and Send is held while one is attached.
  imagesBlocked?: string | null;
  // Send is held: the box is not ready yet (no chat read), or a send of
  // this chat is starting.
  disabled?: boolean;
  starting?: boolean;
  // The page is the editor dock whose window does not have the focus.
  dockAway?: boolean;
  inDock?: boolean;
  // After a run of a handed-back build, with the after-play feature on.
  afterRun?: boolean;
  // The suggested next step, shown as ghost text in the empty box; Tab
  // takes it, Escape hides it.
  suggestion?: string | null;
  // The chat's permission mode (left out in the browser host).
  permission?: { mode: ChatPermissionMode; family: PermissionFamily; onSet: (mode: ChatPermissionMode) => void };
};

export function Composer(p: ComposerProps) {
  const box = useRef<HTMLTextAreaElement>(null);
  useEditorCommand("focusComposer", () => box.current?.focus());
  const [stoppingShown, setStoppingShown] = useState(false);
  // The queued row being dragged by its grip.
  const [dragged, setDragged] = useState<string | null>(null);
  const [held, setHeld] = useState<string | null>(null);
  const over = isOverSendCap(p.text);
  const attached = p.attachments ?? [];
  const assets = p.assets ?? [];
  const empty = p.text.trim() === "" && attached.length === 0 && assets.length === 0 && !p.contextCount;
  const menu = useRef<AssetMenuHandle>(null);
  const [caret, setCaret] = useState(0);
  // The "@" whose search the user closed with Esc stays closed.
  const [closedAt, setClosedAt] = useState<number | null>(null);
  const at = p.assetSearch ? atQuery(p.text, Math.min(caret, p.text.length)) : null;
  const searching = at !== null && at.start !== closedAt;
  const blocked = p.imagesBlocked && attached.some((a) => a.kind === "image") ? p.imagesBlocked : null;
  const slash = p.onSlash && /^\/\S*$/.test(p.text) ? slashMatches(p.text.slice(1)) : [];
  // The suggestion the user hid with Escape stays hidden.
  const [hiddenSuggestion, setHiddenSuggestion] = useState<string | null>(null);
  const suggestion = p.suggestion && !p.running && !p.asking && p.suggestion !== hiddenSuggestion ? p.suggestion : null;

  useEffect(() => {
    if (!stoppingShown) return;
    const h = setTimeout(() => setStoppingShown(false), STOPPING_SHOWN_MS);
    return () => clearTimeout(h);
  }, [stoppingShown]);
  useEffect(() => {
    if (!held) return;
    const h = setTimeout(() => setHeld(null), HELD_REASON_MS);
    return () => clearTimeout(h);
  }, [held]);

  const send = () => {
    // A send of this chat is starting: a second press does nothing.
    if (p.starting) return;
    if (p.disabled) {
      setHeld(C.notReady);
      return;
    }
    const cmd = p.onSlash && SLASH_COMMANDS.find((c) => `/${c}` === p.text.trim());
    if (cmd) {
      p.onText("");
      p.onSlash!(cmd);
      return;
    }
    if (searching) {
      setHeld(C.assets.pickOrEsc);
      return;
    }
    if (blocked) {
      setHeld(blocked);
      return;
    }
    if (empty) {
      setHeld(p.running ? C.typeToQueue : C.cantSend);
      return;
    }
    if (over) return;
    p.onSend(p.text);
  };
  const stop = () => {
    setStoppingShown(true);
    p.onStop();
  };

  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const mod = e.ctrlKey || e.metaKey;
    if (searching && !mod && !e.shiftKey && !e.altKey && menu.current?.key(e.key)) {
      e.preventDefault();
      return;
    }
    if (mod && e.shiftKey && e.key.toLowerCase() === "a") {
      e.preventDefault();
      p.onToggleMode();
      return;
    }
    const perm = p.permission;
    if (perm && ((e.key === "Tab" && e.shiftKey && !mod && !e.altKey) || (mod && e.shiftKey && e.key.toLowerCase() === "m"))) {
      e.preventDefault();
      perm.onSet(nextPermission(perm.mode, perm.family));
      return;
    }
    if (e.key === "Tab" && !e.shiftKey && slash.length) {
      e.preventDefault();
      p.onText(`/${slash[0]}`);
      return;
    }
    if (e.key === "Tab" && !e.shiftKey && !mod && !e.altKey && suggestion && p.text === "") {
      e.preventDefault();
      p.onText(suggestion);
      return;
    }
    if (e.key === "Escape" && suggestion && p.text === "") {
      e.preventDefault();
      setHiddenSuggestion(suggestion);
      return;
    }
    if (e.key === "Enter" && mod) {
      e.preventDefault();
      // An open question takes the box's text as its own answer.
      if (p.asking) p.onSubmitQuestion();
      else if (p.running && !empty) p.onSendIntoTurn(p.text);
      else if (p.running && p.text.trim() === "" && p.queue.messages.length) p.onQueue.joinFirst();
      else send();
      return;
    }
    if (e.key === "Enter" && !e.shiftKey && !e.altKey) {
      e.preventDefault();
      send();
      return;
    }
    if (e.key === "Escape" && empty && p.running) {
      e.preventDefault();
      stop();
      return;
    }
    // Idle in the editor dock, Escape hands the keyboard back to the editor.
    if (e.key === "Escape" && empty && p.inDock) {
      e.preventDefault();
      editorChannel()?.send({ focusEditor: true });
      return;
    }
    if (e.key === "ArrowUp" && p.text === "") {
      const last = p.onRecall();
      if (last !== null) {
        e.preventDefault();
        p.onText(last);
      }
      return;
    }
    if (p.asking && p.onQuestionPage && (e.key === "PageUp" || e.key === "PageDown") && !mod && !e.shiftKey && !e.altKey) {
      e.preventDefault();
      p.onQuestionPage(e.key === "PageUp" ? -1 : 1);
      return;
    }
    if (p.asking && empty && !mod && !e.altKey && /^[1-9]$/.test(e.key)) {
      e.preventDefault();
      p.onPick(Number(e.key));
    }
  };

  const placeholder = p.asking ? C.answering : p.running ? C.working : p.dockAway ? (p.afterRun ? C.askForChangeKey : C.clickToType) : p.afterRun ? C.askForChange : (suggestion ?? C.placeholder);
  const stopping = p.cancelling || stoppingShown;
  const q = p.queue;
  return (
    <div className="zb-composer">
      {p.parked && (
        <div className="zb-parked" role="status">
          <p className="zb-parked-text">{p.parked.text}</p>
          <p className="zb-muted">
            {`${C.parkedLead} `}
            <button type="button" className="zb-link" title={C.openThatChat} onClick={p.onParked.open}>
              {p.parkedChatTitle ?? TEXT.director.failure.anotherChat}
            </button>
            {` ${C.parkedEnds}`}
          </p>
          <div className="zb-row">
            <button type="button" className="zb-button" title={C.parkedSendNowTip(p.parkedChatTitle ?? TEXT.director.failure.anotherChat)} onClick={p.onParked.sendNow}>
              {C.sendNow}
            </button>
            <button type="button" className="zb-button" title={C.parkedCancelTip} onClick={p.onParked.cancel}>
              {C.parkedCancel}
            </button>
          </div>
        </div>
      )}
      {q.messages.length > 0 && (
        <div className="zb-queue" aria-label={C.queued(q.messages.length)} role="region">
          <div className="zb-row">
            <span className="zb-muted">{p.queueHeader ?? (q.paused === "stopped" ? C.pausedStop : q.paused === "failed" ? C.pausedFailed : C.queued(q.messages.length))}</span>
            {q.paused && (
              <button type="button" className="zb-button zb-small" onClick={p.onQueue.resume}>
                {C.resume}
              </button>
            )}
          </div>
          <ol className="zb-queue-rows">
            {q.messages.map((m, index) => (
              <li
                key={m.id}
                className={dragged !== null && dragged !== m.id ? "zb-queue-row zb-drop-target" : "zb-queue-row"}
                onDragOver={(e) => {
                  if (dragged !== null) e.preventDefault();
                }}
                onDrop={(e) => {
                  e.preventDefault();
                  if (dragged !== null) p.onQueue.moveTo?.(dragged, index);
                  setDragged(null);
                }}
              >
                <span
                  className="zb-grip"
                  role="button"
                  tabIndex={0}
                  draggable={!!p.onQueue.moveTo}
                  onDragStart={(e) => {
                    e.dataTransfer.effectAllowed = "move";
                    e.dataTransfer.setData("text/plain", m.id);
                    setDragged(m.id);
                  }}
                  onDragEnd={() => setDragged(null)}
                  aria-label={C.reorder}
                  title={C.reorder}
                  onKeyDown={(e) => {
                    if (e.key === "ArrowUp" || e.key === "ArrowDown") {
                      e.preventDefault();
                      p.onQueue.move(m.id, e.key === "ArrowUp" ? -1 : 1);
                    }
                  }}
                >
                  ⋮⋮
                </span>
                <span className="zb-queue-text">{m.message.text.replace(/\s+/g, " ")}</span>
                {m.message.attachments.length + m.message.assets.length > 0 && <span className="zb-muted">{C.nAttached(m.message.attachments.length + m.message.assets.length)}</span>}
                <button type="button" className="zb-button zb-small" onClick={() => p.onQueue.sendNow(m.id)}>
                  {C.sendNow}
                </button>
                <button type="button" className="zb-icon-button" aria-label={C.removeFromQueue} title={C.removeFromQueue} onClick={() => p.onQueue.remove(m.id)}>
                  ×
                </button>
              </li>
            ))}
          </ol>
        </div>
      )}
      {q.joining.length > 0 && (
        <ol className="zb-queue-rows" aria-label={C.sendingIntoTurn}>
          {q.joining.map((m) => (
            <li key={m.id} className="zb-queue-row">
              <span className="zb-queue-text">{m.message.text.replace(/\s+/g, " ")}</span>
              <button type="button" className="zb-button zb-small" aria-disabled title={C.sendingIntoTurn}>
                {C.sendNow}
              </button>
            </li>
          ))}
        </ol>
      )}
      {p.above}
      {p.contextRow}
      {attached.length > 0 && (
        <ul className="zb-row zb-chips" aria-label={C.attachments}>
          {attached.map((a) => (
            <li key={a.path} className={blocked && a.kind === "image" ? "zb-chip zb-chip-blocked" : "zb-chip"} title={blocked && a.kind === "image" ? blocked : undefined}>
              {a.kind === "image" && p.previewAttachment && <Thumb path={a.path} read={p.previewAttachment} />}
              <span>{p.pastedLines?.[a.path] !== undefined ? C.pastedText(p.pastedLines[a.path]) : a.displayName}</span>
              <span className="zb-muted">{C.size(a.byteLength)}</span>
              {p.pastedLines?.[a.path] !== undefined && p.onPasteAsText && (
                <button type="button" className="zb-link" onClick={() => p.onPasteAsText!(a.path)}>
                  {C.pasteAsText}
                </button>
              )}
              <button
                type="button"
                className="zb-icon-button zb-chip-x"
                aria-label={C.removeAttachment(a.displayName)}
                aria-disabled={p.starting || undefined}
                title={p.starting ? C.wait : C.removeAttachment(a.displayName)}
                onClick={() => !p.starting && p.onRemoveAttachment?.(a.path)}
              >
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      {assets.length > 0 && (
        <ul className="zb-row zb-chips" aria-label={C.assets.chips}>
          {assets.map((a) => (
            <li key={a.reference.referenceId} className="zb-chip">
              {a.preview && <img src={a.preview} alt="" width={20} height={20} />}
              <span>{`@${a.displayName}`}</span>
              <button type="button" className="zb-icon-button zb-chip-x" aria-label={C.assets.remove(a.displayName)} title={C.assets.remove(a.displayName)} onClick={() => p.onRemoveAsset?.(a.reference.referenceId)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      {searching && at && p.assetSearch && (
        <AssetMenu
          ref={menu}
          query={at.query}
          port={p.assetSearch}
          onPick={(item, preview) => {
            p.onText(withoutAtQuery(p.text, at));
            setCaret(at.start);
            p.onPickAsset?.({ reference: item.reference, displayName: item.displayName, preview });
          }}
          onClose={() => setClosedAt(at.start)}
        />
      )}
      {slash.length > 0 && (
        <ul className="zb-slash" aria-label={C.slash.label}>
          {slash.map((c) => (
            <li key={c}>
              <button type="button" className="zb-link" onClick={() => p.onText(`/${c}`)}>
                {`/${c}`}
              </button>
              <span className="zb-muted">{` ${C.slash[c]}`}</span>
            </li>
          ))}
        </ul>
      )}
      <textarea
        ref={box}
        onPaste={(e) => {
          const files = [...e.clipboardData.files];
          if (files.length && p.onPasteFiles) {
            e.preventDefault();
            p.onPasteFiles(files);
            return;
          }
          const text = e.clipboardData.getData("text/plain");
          if (p.onPasteLongText && text && utf8Bytes(p.text + text) > DIRECTOR_MESSAGE_MAX_UTF8_BYTES) {
            e.preventDefault();
            p.onPasteLongText(text);
          }
        }}
        className="zb-input zb-composer-box"
        aria-label={C.label}
        placeholder={placeholder}
        value={p.text}
        rows={3}
        onChange={(e) => {
          setCaret(e.target.selectionStart);
          if (closedAt !== null && e.target.value[closedAt] !== "@") setClosedAt(null);
          p.onText(e.target.value);
        }}
        onSelect={(e) => setCaret(e.currentTarget.selectionStart)}
        onKeyDown={onKey}
      />
      {over && (
        <p className="zb-danger-text" role="alert">
          {C.tooLong(kilobytes(utf8Bytes(p.text.trim())), SEND_CAP_KB)}
          {p.onAttachAsTxt && (
            <>
              {" "}
              <button type="button" className="zb-link" onClick={p.onAttachAsTxt}>
                {C.attachAsTxt}
              </button>
            </>
          )}
        </p>
      )}
      {(held ?? p.notice) && (
        <p className="zb-muted" role="status">
          {held ?? p.notice}
        </p>
      )}
      {suggestion && p.text === "" && <p className="zb-muted zb-ghost-hint">{C.suggestionKeys}</p>}
      <div className="zb-row zb-composer-controls">
        <button type="button" className="zb-button zb-pill" aria-label={`${C.modeMenu}: ${p.mode === "ask" ? C.modeAsk : C.modeBuild}`} title={p.mode === "ask" ? C.modeAskDetail : C.modeBuildDetail} onClick={p.onToggleMode}>
          {p.mode === "ask" ? C.modeAsk : C.modeBuild}
        </button>
        {p.permission && <PermissionPill mode={p.permission.mode} family={p.permission.family} onSet={p.permission.onSet} turn={{ mode: p.mode, onSet: (m) => m !== p.mode && p.onToggleMode() }} />}
        {p.onAttach && (
          <button type="button" className="zb-icon-button" aria-label={C.attach} title={C.attach} onClick={p.onAttach}>
            +
          </button>
        )}
        {p.controls}
        <span className="zb-grow" />
        {p.running && (
          <button type="button" className="zb-button" onClick={stop} disabled={stopping && !p.cancelling}>
            {stopping ? C.stopping : C.stop}
          </button>
        )}
        <button type="button" className="zb-button zb-primary" aria-disabled={!!p.disabled || !!p.starting || empty || over || searching || blocked !== null} title={p.disabled ? C.notReady : searching ? C.assets.finishing : blocked ?? (empty ? (p.running ? C.typeToQueue : C.cantSend) : undefined)} onClick={send}>
          {p.running ? C.queue : C.send}
        </button>
      </div>
    </div>
  );
}

// A picture chip's small preview, read once per staged path.
function Thumb({ path, read }: { path: string; read: (path: string) => Promise<string | null> }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void read(path).then((url) => live && setSrc(url));
    return () => {
      live = false;
    };
  }, [path, read]);
  return src ? <img className="zb-chip-thumb" src={src} alt="" width={20} height={20} /> : null;
}
