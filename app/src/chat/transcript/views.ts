// The transcript view: how much of a turn the transcript unfolds. Kept in
// page storage and shared with the program's other pages as the
// `transcriptView` choice (absent when "normal").
import { createContext } from "react";
import type { LocalSync } from "../../ipc/localSync";
import { storageGet, storageRemove, storageSet } from "../../shell/pageStorage";

export const TRANSCRIPT_VIEWS = ["normal", "thinking", "verbose"] as const;
export type TranscriptView = (typeof TRANSCRIPT_VIEWS)[number];
export const TRANSCRIPT_VIEW_KEY = "zembrook.transcript-view";
// The view the transcript shows, as it acts (see `effectiveView`).
export const TranscriptViewContext = createContext<TranscriptView>("normal");

const isView = (v: unknown): v is TranscriptView => typeof v === "string" && (TRANSCRIPT_VIEWS as readonly string[]).includes(v);

export const TRANSCRIPT_VIEW_CHOICE = "transcriptView";
export const isTranscriptView = isView;

// The choice in effect for every screen of this page (the chat and its
// project bar), read from page storage once.
const listeners = new Set<() => void>();
let current: TranscriptView | null = null;

export function readTranscriptView(): TranscriptView {
  if (current === null) {
    const v = storageGet(TRANSCRIPT_VIEW_KEY);
    current = isView(v) ? v : "normal";
  }
  return current;
}

export function subscribeTranscriptView(l: () => void): () => void {
  listeners.add(l);
  return () => listeners.delete(l);
}

// Keeps the choice here at once; `share` tells the program (a failure leaves
// the choice to this page).
export function setTranscriptView(view: TranscriptView, share: (name: string, value: string | null) => Promise<unknown>): void {
  if (!isView(view)) return;
  current = view;
  if (view === "normal") storageRemove(TRANSCRIPT_VIEW_KEY);
  else storageSet(TRANSCRIPT_VIEW_KEY, view);
  for (const l of listeners) l();
  share(TRANSCRIPT_VIEW_CHOICE, view === "normal" ? null : view).catch(() => {});
}

// For tests: forget what was read.
export function resetTranscriptView(): void {
  current = null;
}

// The views a chat offers: "thinking" only when its model shows reasoning.
export const offeredViews = (showsReasoning: boolean): TranscriptView[] => TRANSCRIPT_VIEWS.filter((v) => v !== "thinking" || showsReasoning);

// "thinking" is offered only when the model shows its reasoning; where it
// is not, it acts as "normal".
export function effectiveView(view: TranscriptView, showsReasoning: boolean): TranscriptView {
  return view === "thinking" && !showsReasoning ? "normal" : view;
}

// The next view of Ctrl+O, skipping "thinking" when it is not offered.
export function nextView(view: TranscriptView, showsReasoning: boolean): TranscriptView {
  const offered = offeredViews(showsReasoning);
  const at = offered.indexOf(effectiveView(view, showsReasoning));
  return offered[(at + 1) % offered.length];
}

// Stores the view here and tells the program; a refused share keeps the
// page's own choice.
export function writeTranscriptView(sync: LocalSync, view: TranscriptView): void {
  setTranscriptView(view, (name, value) => sync.invoke("set_ui_choice", { name, value }));
}

// The program's shared choice, when it holds one, wins over this page's.
export async function readSharedView(sync: LocalSync): Promise<TranscriptView | null> {
  try {
    const choices: unknown = await sync.invoke("ui_choices_setting");
    if (typeof choices !== "object" || choices === null) return null;
    const v = (choices as Record<string, unknown>).transcriptView;
    return v === undefined ? "normal" : isView(v) ? v : null;
  } catch {
    return null;
  }
}
