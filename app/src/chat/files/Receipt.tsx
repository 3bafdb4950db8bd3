// What one turn did to the project's files, under its reply: the head with
// line counts, Review changes, the turn's revert or redo, and the changed
// files by author with their diffs and per-file reverts.
import { useEffect, useState } from "react";
import { TEXT } from "../../text/text";
import { errorCode } from "../../ipc/errors";
import type { DirectorTurns } from "../../controller/turns";
import { chatIdOf } from "../../controller/turns";
import type { ChangedFile, TurnSummary } from "../../ipc/contracts/turnFiles";
import { changedSymbols, diffHunks, diffText } from "./diff";
import { fileRevertFailure, groupByAuthor, RECEIPT_FILES_SHOWN, splitPath, turnRevertFailure } from "./words";

const F = TEXT.director.files;

type Loaded = { files: ChangedFile[] } | { notRecorded: true } | { failed: string } | null;

export function Receipt({ turns, sessionId, summary, newest, detailed, readCount, onReview, stamp, onChanged }: {
  turns: DirectorTurns;
  sessionId: string;
  summary: TurnSummary;
  newest: boolean;
  detailed: boolean;
  readCount: number;
  onReview: (turn: string) => void;
  stamp: number;
  onChanged: () => void;
}) {
  const [loaded, setLoaded] = useState<Loaded>(null);
  const [all, setAll] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const [undo, setUndo] = useState<{ changes: number; redo: number } | null>(null);
  const [busy, setBusy] = useState(false);
  const chatId = chatIdOf(sessionId);

  // The list is read when the receipt first shows and after every revert.
  useEffect(() => {
    if (summary.files === 0) return;
    let live = true;
    turns.turnChangedFiles(sessionId, summary.turn).then(
      (files) => live && setLoaded({ files }),
      (e: unknown) => live && setLoaded(errorCode(e) === "turn_files_not_recorded" ? { notRecorded: true } : { failed: fileRevertFailure(e) }),
    );
    if (newest) void turns.lastReplyUndoStatus(sessionId).then((u) => live && setUndo(u));
    return () => {
      live = false;
    };
  }, [turns, chatId, sessionId, summary.turn, summary.files, newest, stamp]);

  const after = (p: Promise<unknown>, redo: boolean, words: (e: unknown, redo: boolean) => string) => {
    setBusy(true);
    setFailure(null);
    p.then(
      () => onChanged(),
      (e: unknown) => setFailure(words(e, redo)),
    ).finally(() => setBusy(false));
  };

  if (summary.files === 0)
    return (
      <div className="zb-receipt" role="group" aria-label={F.noFiles}>
        <p className="zb-muted">
          {F.noFiles} {readCount > 0 ? F.readAndAnswered(readCount) : F.answered}
        </p>
      </div>
    );

  const reverted = summary.reverted || (newest && undo !== null && undo.changes === 0 && undo.redo > 0);
  const head = reverted ? F.reverted(summary.files) : F.changed(summary.files);
  const turnAction = () => {
    if (newest) {
      if (undo?.redo) after(turns.redoLastReply(sessionId), true, turnRevertFailure);
      else after(turns.undoLastReply(sessionId), false, turnRevertFailure);
      return;
    }
    if (summary.reverted) after(turns.redoTurnRevert(sessionId, summary.turn), true, turnRevertFailure);
    else after(turns.revertTurn(sessionId, summary.turn), false, turnRevertFailure);
  };
  const showRedo = newest ? (undo?.redo ?? 0) > 0 && (undo?.changes ?? 0) === 0 : summary.reverted;

  const files = loaded && "files" in loaded ? loaded.files : [];
  const shown = all ? files : files.slice(0, RECEIPT_FILES_SHOWN);
  const groups = groupByAuthor(shown);

  return (
    <div className="zb-receipt" role="group" aria-label={head}>
      <div className="zb-row">
        <strong>{head}</strong>
        {!reverted && summary.added !== null && <span className="zb-added">{F.added(summary.added)}</span>}
        {!reverted && summary.removed !== null && <span className="zb-removed">{F.removed(summary.removed)}</span>}
        <span className="zb-grow" />
        <button type="button" className="zb-button zb-small" title={F.reviewTip} onClick={() => onReview(summary.turn)}>
          {F.review}
        </button>
        <button type="button" className="zb-button zb-small" title={showRedo ? undefined : F.revertTurnTip} disabled={busy} onClick={turnAction}>
          {showRedo ? F.redo : F.revertTurn}
        </button>
      </div>
      {failure && (
        <p className="zb-danger-text" role="alert">
          {failure}
        </p>
      )}
      {loaded && "notRecorded" in loaded && <p className="zb-muted">{F.notRecorded}</p>}
      {loaded && "failed" in loaded && <p className="zb-muted">{loaded.failed}</p>}
      {groups.map((g) => (
        <div key={g.name ?? ""} className="zb-receipt-group">
          {g.name !== null && (
            <div className="zb-row">
              <span className="zb-muted">
                {g.name} · {F.count(g.files.length, g.files.every((f) => f.change === "added"))}
              </span>
              {g.files.filter((f) => f.revertible && f.now !== "reverted").length > 1 && (
                <button
                  type="button"
                  className="zb-button zb-small"
                  disabled={busy}
                  onClick={() =>
                    after(
                      (async () => {
                        for (const f of g.files) if (f.revertible && f.now !== "reverted") await turns.revertTurnFile(sessionId, summary.turn, f.path);
                      })(),
                      false,
                      fileRevertFailure,
                    )
                  }
                >
                  {F.revertAll}
                </button>
              )}
            </div>
          )}
          <ul className="zb-file-list">
            {g.files.map((f) => (
              <FileRow key={f.path} turns={turns} sessionId={sessionId} turn={summary.turn} file={f} detailed={detailed} busy={busy} onRevert={() => after(turns.revertTurnFile(sessionId, summary.turn, f.path), false, fileRevertFailure)} />
            ))}
          </ul>
        </div>
      ))}
      {!all && files.length > RECEIPT_FILES_SHOWN && (
        <button type="button" className="zb-link" onClick={() => setAll(true)}>
          {F.more(files.length - RECEIPT_FILES_SHOWN)}
        </button>
      )}
    </div>
  );
}

type Diff = { lines: string[]; more: number; symbols: string[] } | { words: string };

async function loadDiff(turns: DirectorTurns, sessionId: string, turn: string, path: string): Promise<Diff> {
  const v = await turns.turnFileVersions(sessionId, turn, path);
  if (v.unreadable === "binary") return { words: F.binary };
  if (v.unreadable === "tooLarge") return { words: F.tooLarge };
  if (v.unreadable === "notKept") return { words: F.notKept };
  const hunks = diffHunks(v.before ?? "", v.after ?? "");
  if (!hunks) return { words: F.tooLarge };
  return { ...diffText(hunks), symbols: changedSymbols(v.after ?? "", hunks) };
}

function FileRow({ turns, sessionId, turn, file, detailed, busy, onRevert }: { turns: DirectorTurns; sessionId: string; turn: string; file: ChangedFile; detailed: boolean; busy: boolean; onRevert: () => void }) {
  const [open, setOpen] = useState(false);
  const [diff, setDiff] = useState<Diff | null>(null);
  const { folder, name } = splitPath(file.path);
  // Detailed receipts preload a modified file's diff for its symbol names.
  const want = open || (detailed && file.change === "modified");
  useEffect(() => {
    if (!want || diff) return;
    let live = true;
    loadDiff(turns, sessionId, turn, file.path).then((d) => live && setDiff(d), () => live && setDiff({ words: F.notKept }));
    return () => {
      live = false;
    };
  }, [want, diff, turns, sessionId, turn, file.path]);
  const status = file.now === "reverted" ? F.revertedWord : file.now === "changedSince" ? F.changedSince : file.change === "added" ? F.isNew : file.change === "deleted" ? F.deleted : null;
  return (
    <li className="zb-file-row">
      <div className="zb-row">
        <button type="button" className="zb-file-name" aria-expanded={open} aria-label={F.showDiff(file.path)} title={F.showDiff(file.path)} onClick={() => setOpen((o) => !o)}>
          <span className="zb-muted">{folder}</span>
          <span className={file.now === "reverted" ? "zb-struck" : undefined}>{name}</span>
        </button>
        {status && <span className="zb-badge">{status}</span>}
        {file.over.length > 0 && (
          <span className="zb-badge zb-warn-badge" title={F.conflictTip(file.over.join(", "))}>
            {F.conflict}
          </span>
        )}
        {file.added !== null && <span className="zb-added">{F.added(file.added)}</span>}
        {file.removed !== null && <span className="zb-removed">{F.removed(file.removed)}</span>}
        <span className="zb-grow" />
        {file.revertible && file.now !== "reverted" && (
          <button type="button" className="zb-button zb-small" title={F.revertTip(file.path)} aria-label={F.revertTip(file.path)} disabled={busy} onClick={onRevert}>
            {F.revert}
          </button>
        )}
      </div>
      {diff && "symbols" in diff && diff.symbols.length > 0 && <p className="zb-muted zb-mono">{diff.symbols.join(", ")}</p>}
      {open && diff && "words" in diff && <p className="zb-muted">{diff.words}</p>}
      {open && diff && "lines" in diff && (
        <pre className="zb-diff zb-mono">
          {diff.lines.map((l, i) => (
            <span key={i} className={l[0] === "+" ? "zb-diff-add" : l[0] === "-" ? "zb-diff-del" : l.startsWith("@@") ? "zb-diff-hunk" : undefined}>
              {l}
              {"\n"}
            </span>
          ))}
          {diff.more > 0 && F.moreLines(diff.more)}
        </pre>
      )}
    </li>
  );
}
