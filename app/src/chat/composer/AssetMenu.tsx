// The "@" search under the message box: assets of the Asset Browser, the
// computer and the project matching the word after "@", each with its
// preview. The box keeps the keyboard; it hands ↑ ↓ Enter Tab Esc here.
import { forwardRef, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState } from "react";
import { TEXT } from "../../text/text";
import { ASSET_SEARCH_DEBOUNCE_MS, type AssetItem, type AssetReference, type AssetSearch } from "./assets";

const A = TEXT.director.composer.assets;
// Previews are asked for the first rows only.
const PREVIEWS_ASKED = 8;

export type AssetSearchPort = {
  search: (query: string) => Promise<AssetSearch>;
  preview: (reference: AssetReference) => Promise<string | null>;
  cancel: () => void;
  // A file chosen in the program's dialog, or null when it was closed.
  pickFile: () => Promise<AssetItem | null>;
};
export type AssetMenuHandle = { key: (key: string) => boolean };

type Found = { query: string; result: AssetSearch | null; failed: boolean };

export const AssetMenu = forwardRef<AssetMenuHandle, { query: string; port: AssetSearchPort; onPick: (item: AssetItem, preview: string | null) => void; onClose: () => void }>(function AssetMenu({ query, port, onPick, onClose }, ref) {
  const [found, setFound] = useState<Found | null>(null);
  const [active, setActive] = useState(0);
  const [previews, setPreviews] = useState<Record<string, string | null>>({});
  // What choosing a computer file said: its missing reason or a failure.
  const [picked, setPicked] = useState<string | null>(null);
  const seq = useRef(0);
  const portRef = useRef(port);
  useLayoutEffect(() => {
    portRef.current = port;
  });

  // The newest search wins; an older answer arriving late is dropped.
  useEffect(() => {
    const mine = ++seq.current;
    const h = setTimeout(() => {
      portRef.current.search(query).then(
        (result) => {
          if (mine !== seq.current) return;
          setFound({ query, result, failed: false });
          setActive(0);
        },
        () => mine === seq.current && setFound({ query, result: null, failed: true }),
      );
    }, ASSET_SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(h);
  }, [query]);
  useEffect(() => () => portRef.current.cancel(), []);

  const items = useMemo(() => found?.result?.items ?? [], [found]);
  useEffect(() => {
    let live = true;
    for (const it of items.slice(0, PREVIEWS_ASKED)) {
      const id = it.reference.referenceId;
      if (!it.previewAvailable || id in previews) continue;
      portRef.current.preview(it.reference).then(
        (url) => live && setPreviews((p) => ({ ...p, [id]: url })),
        () => live && setPreviews((p) => ({ ...p, [id]: null })),
      );
    }
    return () => {
      live = false;
    };
  }, [items, previews]);

  const pick = (i: number) => {
    const it = items[i];
    if (it?.available) onPick(it, previews[it.reference.referenceId] ?? null);
  };
  useImperativeHandle(ref, () => ({
    key(key) {
      if (key === "Escape") onClose();
      else if (key === "ArrowDown" || key === "ArrowUp") {
        if (!items.length) return true;
        setActive((a) => (a + (key === "ArrowDown" ? 1 : items.length - 1)) % items.length);
      } else if (key === "Enter" || key === "Tab") {
        if (!items[active]?.available) return false;
        pick(active);
      } else return false;
      return true;
    },
  }));

  const pending = found === null || found.query !== query;
  return (
    <div className="zb-asset-menu">
      <ul role="listbox" aria-label={A.label} className="zb-asset-rows">
        {items.map((it, i) => (
          <li
            key={it.reference.referenceId}
            role="option"
            aria-selected={i === active}
            aria-disabled={!it.available}
            className={`zb-asset-row${i === active ? " zb-active" : ""}`}
            onMouseDown={(e) => {
              e.preventDefault();
              pick(i);
            }}
          >
            {previews[it.reference.referenceId] ? <img src={previews[it.reference.referenceId]!} alt="" width={32} height={32} /> : <span className="zb-asset-blank" aria-hidden="true" />}
            <span className="zb-asset-name">{it.displayName}</span>
            <span className="zb-muted">{it.available ? [it.context, it.displayPath].filter(Boolean).join(" · ") : (it.unavailableReason ?? A.missing)}</span>
          </li>
        ))}
      </ul>
      <button
        type="button"
        className="zb-link"
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => {
          setPicked(null);
          portRef.current.pickFile().then(
            (it) => {
              if (!it) return;
              if (it.available) onPick(it, null);
              else setPicked(`${it.displayName}: ${it.unavailableReason ?? A.missing}`);
            },
            () => setPicked(A.pickFailed),
          );
        }}
      >
        {A.chooseFile}
      </button>
      {picked && (
        <p className="zb-muted" role="status">
          {picked}
        </p>
      )}
      {pending && !items.length && <p className="zb-muted">{A.searching}</p>}
      {!pending && found.failed && <p className="zb-muted" role="status">{A.failed}</p>}
      {!pending && !found.failed && !items.length && <p className="zb-muted">{A.none}</p>}
      {!pending && found.result?.incomplete && <p className="zb-muted">{A.incomplete}</p>}
    </div>
  );
});
