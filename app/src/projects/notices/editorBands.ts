// The editor band of each chat for the page session: set by the editor's
// closed notice, or by an open without Zembrook; a band set while another
// chat was on screen shows when its chat opens.
import type { EditorBand } from "./banners";

const bands = new Map<string, EditorBand>();
let stamp = 0;
const listeners = new Set<() => void>();

export function setEditorBand(chatId: string, band: EditorBand | null): void {
  if (band) bands.set(chatId, band);
  else if (!bands.delete(chatId)) return;
  stamp++;
  for (const l of listeners) l();
}

export function editorBandFor(chatId: string): EditorBand | null {
  return bands.get(chatId) ?? null;
}

export function subscribeEditorBands(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const editorBandsStamp = () => stamp;
