// Every file a turn changed in one scroll: hunks with their own revert,
// Revert file, and line comments sent back to the director as one message.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../../text/text";
import type { DirectorTurns } from "../../controller/turns";
import type { ChangedFile } from "../../ipc/contracts/turnFiles";
import { commentKey, diffHunks, reviewMessage, type Hunk, type ReviewComment } from "./diff";
import { fileRevertFailure, hunkRevertFailure, splitPath } from "./words";
import { errorCode } from "../../ipc/errors";

const R = TEXT.director.review;
const F = TEXT.director.files;

type FileBody = { hunks: Hunk[] } | { words: string } | null;

export function ReviewPane({ turns, sessionId, turn, onClose, onSend }: { turns: DirectorTurns; sessionId: string; turn: string | null; onClose: () => void; onSend: (message: string) => void }) {
  const [files, setFiles] = useState<ChangedFile[] | null>(null);
  const [listFailure, setListFailure] = useState<string | null>(null);
  const [comments, setComments] = useState<Record<string, ReviewComment>>({});
  const [stamp, setStamp] = useState(0);
  const pane = useRef<HTMLElement>(null);

  useEffect(() => {
    if (!turn) return;
    let live = true;
    turns.turnChangedFiles(sessionId, turn).then(
      (f) => live && setFiles(f),
      (e: unknown) => live && setListFailure(errorCode(e) === "turn_files_not_recorded" ? F.notRecorded : fileRevertFailure(e)),
    );
    return () => {
      live = false;
    };
  }, [turns, sessionId, turn, stamp]);

  // Arrow Up and Down move between the file heads.
  const moveHeads = (e: React.KeyboardEvent) => {
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    const heads = [...(pane.current?.querySelectorAll<HTMLElement>(".zb-review-head") ?? [])];
    const at = heads.indexOf(document.activeElement as HTMLElement);
    if (at < 0) return;
    e.preventDefault();
    heads[Math.max(0, Math.min(heads.length - 1, at + (e.key === "ArrowDown" ? 1 : -1)))]?.focus();
  };

  const list = Object.values(comments);
  return (
    <section className="zb-review" aria-label={R.title} ref={pane} onKeyDown={moveHeads}>
      <div className="zb-row zb-review-bar">
        <h2 className="zb-review-title">{R.title}</h2>
        <span className="zb-muted">{R.moveHint}</span>
        <span className="zb-grow" />
        <button type="button" className="zb-button zb-small" onClick={onClose}>
          {R.close}
        </button>
      </div>
      {!turn && <p className="zb-muted">{R.none}</p>}
      {turn && listFailure && <p className="zb-muted">{listFailure}</p>}
      {turn && !files && !listFailure && (
        <p className="zb-working" role="status">
          <span className="zb-spinner" aria-hidden="true" />
          {R.reading}
        </p>
      )}
      {files?.map((f) => (
        <ReviewFile
          key={f.path}
          turns={turns}
          sessionId={sessionId}
          turn={turn!}
          file={f}
          comments={comments}
          onComment={(c, text) =>
            setComments((all) => {
              const next = { ...all };
              if (text === null) delete next[commentKey(c)];
              else next[commentKey(c)] = { ...c, text };
              return next;
            })
          }
          onReverted={() => setStamp((n) => n + 1)}
        />
      ))}
      {list.length > 0 && (
        <div className="zb-row zb-review-send">
          <button
            type="button"
            className="zb-button zb-primary"
            onClick={() => {
              onSend(reviewMessage(list));
              setComments({});
            }}
          >
            {R.send}
          </button>
          <button type="button" className="zb-button" onClick={() => setComments({})}>
            {R.discard}
          </button>
        </div>
      )}
    </section>
  );
}

type Draft = { path: string; line: number; side: "new" | "old"; quoted: string; text: string; empty: boolean };

function ReviewFile({ turns, sessionId, turn, file, comments, onComment, onReverted }: {
  turns: DirectorTurns;
  sessionId: string;
  turn: string;
  file: ChangedFile;
  comments: Record<string, ReviewComment>;
  onComment: (c: Omit<ReviewComment, "text">, text: string | null) => void;
  onReverted: () => void;
}) {
  const [body, setBody] = useState<FileBody>(null);
  const [reverted, setReverted] = useState<Set<number>>(new Set());
  const [failure, setFailure] = useState<string | null>(null);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [busy, setBusy] = useState(false);
  const { folder, name } = splitPath(file.path);

  useEffect(() => {
    let live = true;
    turns.turnFileVersions(sessionId, turn, file.path).then((v) => {
      if (!live) return;
      if (v.unreadable === "binary") setBody({ words: F.binary });
      else if (v.unreadable === "tooLarge") setBody({ words: F.tooLarge });
      else if (v.unreadable === "notKept") setBody({ words: F.notKept });
      else {
        const hunks = diffHunks(v.before ?? "", v.after ?? "");
        setBody(hunks ? { hunks } : { words: F.tooLarge });
      }
    }, () => live && setBody({ words: F.notKept }));
    return () => {
      live = false;
    };
  }, [turns, sessionId, turn, file.path]);

  const run = (p: Promise<unknown>, words: (e: unknown) => string, done: () => void) => {
    setBusy(true);
    setFailure(null);
    p.then(done, (e: unknown) => setFailure(words(e))).finally(() => setBusy(false));
  };

  const lineRows = (h: Hunk, hi: number) => {
    let oldLine = h.beforeStart;
    let newLine = h.afterStart;
    return h.lines.map((l, i) => {
      const side: "new" | "old" = l[0] === "-" ? "old" : "new";
      const line = side === "old" ? oldLine++ : newLine++;
      if (l[0] === " ") oldLine++;
      const c = { path: file.path, line, side, quoted: l.slice(1) };
      const saved = comments[commentKey(c)];
      const editing = draft && commentKey(draft) === commentKey(c);
      return (
        <div key={`${hi}:${i}`} className="zb-review-line">
          <button type="button" className="zb-comment-add" aria-label={R.commentOn(line, file.path)} title={R.commentOn(line, file.path)} onClick={() => setDraft({ ...c, text: saved?.text ?? "", empty: false })}>
            +
          </button>
          <span className={`zb-mono ${l[0] === "+" ? "zb-diff-add" : l[0] === "-" ? "zb-diff-del" : ""}`}>{l}</span>
          {saved && !editing && (
            <div className="zb-comment">
              <p>{saved.text}</p>
              <button type="button" className="zb-link" onClick={() => setDraft({ ...c, text: saved.text, empty: false })}>
                {R.edit}
              </button>
              <button type="button" className="zb-link" onClick={() => onComment(c, null)}>
                {R.delete}
              </button>
            </div>
          )}
          {editing && (
            <div className="zb-comment">
              <textarea className="zb-input" aria-label={R.commentBox} placeholder={R.commentBox} value={draft.text} autoFocus onChange={(e) => setDraft({ ...draft, text: e.target.value, empty: false })} />
              {draft.empty && (
                <p className="zb-danger-text" role="alert">
                  {R.commentEmpty}
                </p>
              )}
              <div className="zb-row">
                <button
                  type="button"
                  className="zb-button zb-small"
                  onClick={() => {
                    if (draft.text.trim() === "") return setDraft({ ...draft, empty: true });
                    onComment(c, draft.text.trim());
                    setDraft(null);
                  }}
                >
                  {R.save}
                </button>
                <button type="button" className="zb-button zb-small" onClick={() => setDraft(null)}>
                  {R.cancel}
                </button>
              </div>
            </div>
          )}
        </div>
      );
    });
  };

  return (
    <div className="zb-review-file">
      <div className="zb-row">
        <h3 className="zb-review-head" tabIndex={0}>
          <span className="zb-muted">{folder}</span>
          {name}
        </h3>
        {file.now === "reverted" && <span className="zb-badge">{F.revertedWord}</span>}
        <span className="zb-grow" />
        {file.change === "modified" && file.now !== "reverted" && file.revertible && (
          <button type="button" className="zb-button zb-small" disabled={busy} onClick={() => run(turns.revertTurnFile(sessionId, turn, file.path), fileRevertFailure, onReverted)}>
            {R.revertFile}
          </button>
        )}
      </div>
      {failure && (
        <p className="zb-danger-text" role="alert">
          {failure}
        </p>
      )}
      {body === null && <span className="zb-spinner" aria-hidden="true" />}
      {body && "words" in body && <p className="zb-muted">{body.words}</p>}
      {body &&
        "hunks" in body &&
        body.hunks.map((h, hi) => (
          <div key={hi} className={`zb-hunk${reverted.has(hi) ? " zb-hunk-reverted" : ""}`}>
            <div className="zb-row">
              <span className="zb-mono zb-diff-hunk">{h.header}</span>
              <span className="zb-grow" />
              {reverted.has(hi) ? (
                <span className="zb-badge">{R.hunkReverted}</span>
              ) : (
                file.now !== "reverted" && (
                  <button
                    type="button"
                    className="zb-button zb-small"
                    title={R.revertHunkTip(h.header, file.path)}
                    aria-label={R.revertHunkTip(h.header, file.path)}
                    disabled={busy}
                    onClick={() => run(turns.revertTurnFileHunk(sessionId, turn, file.path, h.afterStart, h.afterLines, h.beforeLines), hunkRevertFailure, () => setReverted((s) => new Set(s).add(hi)))}
                  >
                    {R.revertHunk}
                  </button>
                )
              )}
            </div>
            {lineRows(h, hi)}
          </div>
        ))}
    </div>
  );
}
