// How much of a turn the transcript shows: "normal", "thinking" (the
// model's reasoning too, where the model shows it) or "verbose" (every step
// group open). The choice lives in page storage and is told to the program
// as the shared choice `transcriptView`, absent when "normal", so the other
// pages of the program follow it.
import { storageGet, storageRemove, storageSet } from "../../shell/pageStorage";

export const TRANSCRIPT_VIEWS = ["normal", "thinking", "verbose"] as const;
export type TranscriptView = (typeof TRANSCRIPT_VIEWS)[number];
export const TRANSCRIPT_VIEW_KEY = "zembrook.transcript-view";
export const TRANSCRIPT_VIEW_CHOICE = "transcriptView";

export const isTranscriptView = (v: unknown): v is TranscriptView => typeof v === "string" && (TRANSCRIPT_VIEWS as readonly string[]).includes(v);

// The views a chat offers: "thinking" only when its model shows reasoning.
export const offeredViews = (showsReasoning: boolean): TranscriptView[] => TRANSCRIPT_VIEWS.filter((v) => v !== "thinking" || showsReasoning);

// A view not offered acts as "normal".
export const effectiveView = (view: TranscriptView, showsReasoning: boolean): TranscriptView => (offeredViews(showsReasoning).includes(view) ? view : "normal");

// The next offered view after the one in effect, wrapping (Ctrl+O).
export function nextView(view: TranscriptView, showsReasoning: boolean): TranscriptView {
  const offered = offeredViews(showsReasoning);
  const at = offered.indexOf(effectiveView(view, showsReasoning));
  return offered[(at + 1) % offered.length];
}

const listeners = new Set<() => void>();
let current: TranscriptView | null = null;

export function readTranscriptView(): TranscriptView {
  if (current === null) {
    const stored = storageGet(TRANSCRIPT_VIEW_KEY);
    current = isTranscriptView(stored) ? stored : "normal";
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
  if (!isTranscriptView(view)) return;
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
