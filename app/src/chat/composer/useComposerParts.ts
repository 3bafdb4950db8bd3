// What the next message carries besides its text: the staged files (picked,
// pasted, dropped) and the "@" assets. The shell reports files dropped on
// the window; the chat screen under the pointer takes them.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { TEXT } from "../../text/text";
import { listen } from "../../ipc/core";
import { errorCode } from "../../ipc/errors";
import type { LocalSync } from "../../ipc/localSync";
import { MAX_DIRECTOR_ATTACHMENTS } from "../../ipc/contracts/snapshot";
import { directorFailureSentence } from "../records/failures";
import { dropPaths, mergeAttachments, stageDropped, stageText, type Attachment, type Dropped } from "./attachments";
import { addAsset, pickAssetFile, previewAsset, searchAssets, type AssetChip } from "./assets";
import type { AssetSearchPort } from "./AssetMenu";
import { readContextChip, readEditorSelection, selectionChip, type ContextChip, type EditorSelection } from "./context";
import { captureEditorView, captureGameFrame, framePoint, pickGamePoint, releaseGameFrame, stageGameFrame, type EditorView, type GameFrame, type GamePoint } from "./captures";
import { EDITOR_SELECTION_EVENT } from "../../host/editorChannel";
import { errorText } from "../../ipc/errors";

const C = TEXT.director.composer;
export const DROP_EVENT = "zembrook://drag-drop";

export type Parts = { attachments: Attachment[]; assets: AssetChip[]; context?: ContextChip[] };

// Whether a drop at (x, y) belongs to this chat screen: the one under the
// pointer, or the only one shown.
function dropIsOurs(section: HTMLElement | null, payload: unknown): boolean {
  if (!section) return false;
  const screens = document.querySelectorAll(".zb-chat");
  const pos = (payload as { position?: { x?: unknown; y?: unknown } } | null)?.position;
  if (typeof pos?.x === "number" && typeof pos.y === "number") {
    const under = document.elementFromPoint(pos.x, pos.y)?.closest(".zb-chat");
    if (under) return under === section;
  }
  return screens.length === 1 && screens[0] === section;
}

export function useComposerParts(sync: LocalSync, chatId: string, imagesAllowed: boolean, setNotice: (n: string | null) => void, section: RefObject<HTMLElement | null>) {
  const [attachments, setAttachments] = useState<Attachment[]>([]);
  const [assets, setAssets] = useState<AssetChip[]>([]);
  // Pasted text staged as a file, by its staged path.
  const [pasted, setPasted] = useState<Record<string, string>>({});
  const [context, setContext] = useState<ContextChip[]>([]);
  // What the editor has selected now, from its page messages.
  const [selection, setSelection] = useState<EditorSelection | null>(() => readEditorSelection(window.__ZEMBROOK_EDITOR_SELECTION__));
  useEffect(() => {
    const on = (e: Event) => setSelection(readEditorSelection((e as CustomEvent).detail));
    window.addEventListener(EDITOR_SELECTION_EVENT, on);
    return () => window.removeEventListener(EDITOR_SELECTION_EVENT, on);
  }, []);
  // A frame of the running game held while a node in it may be clicked.
  const [frame, setFrame] = useState<{ frame: GameFrame; clicked: GamePoint | null } | null>(null);
  const frameRef = useRef(frame);
  useEffect(() => {
    frameRef.current = frame;
  });
  // A frame still held when the chat screen goes is let go.
  useEffect(() => () => void (frameRef.current && releaseGameFrame(sync)), [sync]);
  const captureFailed = useCallback((e: unknown) => setNotice(TEXT.director.contextChips.captureFailed(errorText(e))), [setNotice]);

  const add = useCallback(
    (list: readonly Attachment[], dropped: number, note: string | null) => {
      setAttachments((held) => {
        const merged = mergeAttachments(held, list);
        const out = dropped + merged.leftOut;
        setNotice(out > 0 ? C.leftOut(out, MAX_DIRECTOR_ATTACHMENTS) : note);
        return merged.list;
      });
    },
    [setNotice],
  );
  // Failures say the attachment sentence under the box and never clear it.
  // `none` is said when nothing came back (a paste that yields nothing); a
  // picker closed without a choice says nothing.
  const attach = useCallback(
    (p: Promise<Attachment[] | Dropped>, note: string | null = null, none: string | null = null) =>
      p.then(
        (got) => {
          const d = Array.isArray(got) ? { attachments: got, leftOut: 0 } : got;
          if (!d.attachments.length && !d.leftOut) return setNotice(none);
          add(d.attachments, d.leftOut, note);
        },
        (e: unknown) => {
          const code = errorCode(e) ?? "";
          setNotice(code.startsWith("director_attachment_") ? directorFailureSentence(code) : C.attachmentFailed);
        },
      ),
    [add, setNotice],
  );

  const images = useRef(imagesAllowed);
  useEffect(() => {
    images.current = imagesAllowed;
  });
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    void listen(DROP_EVENT, (payload) => {
      const paths = dropPaths(payload);
      if (paths.length && dropIsOurs(section.current, payload)) void attach(stageDropped(sync, paths, images.current));
    }).then((s) => (live ? (stop = s) : s()));
    return () => {
      live = false;
      stop?.();
    };
  }, [sync, attach, section]);
  // The web view would open a file dropped on the page: the shell's event
  // carries the drop instead.
  useEffect(() => {
    const el = section.current;
    if (!el) return;
    const hold = (e: DragEvent) => {
      if (e.dataTransfer?.types.includes("Files")) e.preventDefault();
    };
    el.addEventListener("dragover", hold);
    el.addEventListener("drop", hold);
    return () => {
      el.removeEventListener("dragover", hold);
      el.removeEventListener("drop", hold);
    };
  }, [section]);

  const assetSearch: AssetSearchPort = useMemo(
    () => ({
      search: (query) => searchAssets(sync, chatId, query),
      preview: (reference) => previewAsset(sync, chatId, reference),
      cancel: () => void sync.invoke("cancel_director_asset_search", { chatId }).catch(() => {}),
      pickFile: () => pickAssetFile(sync),
    }),
    [sync, chatId],
  );

  return {
    attachments,
    assets,
    assetSearch,
    pastedLines: useMemo(() => Object.fromEntries(Object.entries(pasted).map(([k, t]) => [k, t.split("\n").length])), [pasted]),
    attach,
    // A long paste staged as a .txt file, kept so it can go back as text.
    attachPaste: (text: string, note: string) =>
      void attach(
        stageText(sync, text).then((list) => {
          if (list.length === 1) setPasted((p) => ({ ...p, [list[0].path]: text }));
          return list;
        }),
        note,
      ),
    pasteAsText: (path: string): string | null => {
      const text = pasted[path] ?? null;
      setAttachments((a) => a.filter((x) => x.path !== path));
      setPasted(({ [path]: _gone, ...rest }) => rest);
      setNotice(null);
      return text;
    },
    remove: (path: string) => setAttachments((a) => a.filter((x) => x.path !== path)),
    context,
    selection,
    // A chip read now from the editor or the last run; one of each kind.
    addContext: (kind: ContextChip["kind"]) => {
      if (kind === "selection") {
        if (selection) setContext((c) => [...c.filter((x) => x.kind !== kind), selectionChip(selection)]);
        return;
      }
      void readContextChip(sync, chatId, kind).then(
        (got) => {
          if (typeof got === "string") return setNotice(got);
          setContext((c) => [...c.filter((x) => x.kind !== kind), got]);
          setNotice(null);
        },
        (e: unknown) => setNotice(TEXT.director.contextChips.unreadable(errorText(e))),
      );
    },
    // A picture of the editor's 2D or 3D view, staged by the program.
    captureView: (target: EditorView) =>
      void captureEditorView(sync, chatId, target).then((list) => add(list, 0, null), captureFailed),
    frame,
    captureFrame: () =>
      void captureGameFrame(sync).then((f) => {
        setNotice(null);
        setFrame({ frame: f, clicked: null });
      }, captureFailed),
    // A click on the shown frame names the node under it.
    clickFrame: (shown: { width: number; height: number }, at: { x: number; y: number }) => {
      const held = frameRef.current;
      if (!held) return;
      const pt = framePoint(held.frame, shown, at);
      void pickGamePoint(sync, pt.x, pt.y).then((clicked) => setFrame((f) => (f && f.frame === held.frame ? { ...f, clicked } : f)), captureFailed);
    },
    // The frame staged as a picture; the sentence naming the clicked node
    // is the answer, for the box.
    attachFrame: async (): Promise<string | null> => {
      const held = frameRef.current;
      if (!held) return null;
      setFrame(null);
      try {
        add(await stageGameFrame(sync, held.frame), 0, null);
      } catch (e) {
        captureFailed(e);
        return null;
      }
      return held.clicked ? TEXT.director.contextChips.frameClicked(held.clicked.name, held.clicked.path) : null;
    },
    cancelFrame: () => {
      setFrame(null);
      releaseGameFrame(sync);
    },
    removeContext: (kind: ContextChip["kind"]) => setContext((c) => c.filter((x) => x.kind !== kind)),
    addAsset: (chip: AssetChip) => setAssets((a) => addAsset(a, chip)),
    removeAsset: (id: string) => setAssets((a) => a.filter((x) => x.reference.referenceId !== id)),
    // The parts go with a message and leave the box.
    take: (): Parts => {
      const parts = { attachments, assets, context };
      setAttachments([]);
      setAssets([]);
      setContext([]);
      setPasted({});
      return parts;
    },
    // A send that did not go: the parts come back, before any added since.
    putBack: (parts: Parts) => {
      setAttachments((a) => mergeAttachments(parts.attachments, a).list);
      setAssets((a) => parts.assets.reduce(addAsset, a));
      const back = parts.context ?? [];
      if (back.length) setContext((c) => [...back, ...c.filter((x) => !back.some((b) => b.kind === x.kind))]);
    },
  };
}
