// The text of a user's message in the transcript: a pasted markdown document
// is named by a line above it, and a long message folds after 12 lines.
import { useState } from "react";
import { TEXT } from "../../text/text";
import { utf8Bytes } from "../composer/limits";
import type { AssetReferenceMeta, AttachmentMeta } from "../../ipc/contracts/snapshot";

const C = TEXT.director.composer;
export const PASTED_MARKDOWN_MIN_BYTES = 2048;
export const USER_FOLD_LINES = 12;
// A heading, a list item, a numbered item or a code fence.
const MARKDOWN_LINE = /^ {0,3}(#{1,6}[ \t]|[-*+][ \t]|\d{1,9}[.)][ \t]|```|~~~)/;

// More than 2048 bytes whose first five non-blank lines hold markdown.
export function pastedMarkdown(text: string): { lines: number; bytes: number } | null {
  const bytes = utf8Bytes(text);
  if (bytes <= PASTED_MARKDOWN_MIN_BYTES) return null;
  const lines = text.split("\n");
  if (!lines.filter((l) => l.trim() !== "").slice(0, 5).some((l) => MARKDOWN_LINE.test(l))) return null;
  return { lines: lines.length, bytes };
}

const U = TEXT.threadCards.userFiles;

// The files and project assets a message carried: a chip each, with its
// kind and size, or the asset's place in the project.
export function UserFiles({ attachments, assets }: { attachments: readonly AttachmentMeta[]; assets: readonly AssetReferenceMeta[] }) {
  if (!attachments.length && !assets.length) return null;
  return (
    <>
      {attachments.length > 0 && (
        <ul className="zb-row zb-user-files" aria-label={U.attachments}>
          {attachments.map((a, i) => (
            <li key={`${i}:${a.displayName}`} className="zb-chip" title={a.kind === "image" ? U.image : U.text}>
              <span aria-hidden>{a.kind === "image" ? "🖼" : "📄"}</span>
              <span>{a.displayName}</span>
              <span className="zb-muted">{C.size(a.byteLength)}</span>
            </li>
          ))}
        </ul>
      )}
      {assets.length > 0 && (
        <ul className="zb-row zb-user-files" aria-label={U.assets}>
          {assets.map((a) => (
            <li key={a.referenceId} className="zb-chip" title={U.asset(a.projectPath, a.alreadyPresent)}>
              <span aria-hidden>{"◆"}</span>
              <span>{a.displayName}</span>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

export function UserText({ text }: { text: string }) {
  const [whole, setWhole] = useState(false);
  const md = pastedMarkdown(text);
  const lines = text.split("\n");
  const folds = lines.length > USER_FOLD_LINES;
  return (
    <>
      {md && <p className="zb-muted">{C.pastedMarkdown(md.lines, C.size(md.bytes))}</p>}
      <p className="zb-user-text">{folds && !whole ? lines.slice(0, USER_FOLD_LINES).join("\n") : text}</p>
      {folds && (
        <button type="button" className="zb-link" aria-expanded={whole} onClick={() => setWhole((w) => !w)}>
          {whole ? C.showLess : C.showWhole}
        </button>
      )}
    </>
  );
}
