// Captures for the next message: a view of the editor (its 2D or 3D view),
// staged by the program as a picture, and a frame of the running game,
// held by the program while the person may click a node in it, then staged
// from its bytes. Every answer is read whole before use.
import type { LocalSync } from "../../ipc/localSync";
import { CommandError } from "../../ipc/errors";
import { fail, isRecord, isWhole } from "../../ipc/contracts/read";
import { isAttachment, PASTE_READ_MAX_BYTES, readAttachments, type Attachment } from "./attachments";

export type EditorView = "viewport_2d" | "viewport_3d";
export type GameFrame = { image: string; width: number; height: number; seconds: number };
export type GamePoint = { path: string; name: string };

const positive = (v: unknown): v is number => isWhole(v) && v > 0;
const BASE64_IMAGE = /^data:image\/[a-z0-9.+-]+;base64,[A-Za-z0-9+/]+={0,2}$/;
// A frame is staged as a paste is: its bytes at most 32 MiB.
const FRAME_MAX_CHARS = Math.ceil((PASTE_READ_MAX_BYTES * 4) / 3) + 64;

export function readEditorCapture(v: unknown, target: EditorView): Attachment {
  if (!isAttachment(v) || v.kind !== "image" || (v as { target?: unknown }).target !== target) return fail("editor_capture_contract_invalid", "editor_capture");
  return { path: v.path, kind: v.kind, displayName: v.displayName, byteLength: v.byteLength };
}

export async function captureEditorView(sync: LocalSync, chatId: string, target: EditorView): Promise<Attachment[]> {
  return [readEditorCapture(await sync.invoke("editor_capture", { chatId, target }), target)];
}

export function readGameFrame(v: unknown): GameFrame {
  if (!isRecord(v) || typeof v.image !== "string" || v.image.length > FRAME_MAX_CHARS || !BASE64_IMAGE.test(v.image) || !positive(v.width) || !positive(v.height) || typeof v.seconds !== "number" || !Number.isFinite(v.seconds) || v.seconds < 0)
    return fail("game_frame_contract_invalid", "capture_game_frame");
  return { image: v.image, width: v.width, height: v.height, seconds: v.seconds };
}

export function readGamePoint(v: unknown): GamePoint | null {
  if (v === null) return null;
  if (!isRecord(v) || typeof v.path !== "string" || v.path.trim() === "" || typeof v.name !== "string" || v.name.trim() === "" || /[\r\n]/.test(v.path + v.name)) return fail("game_point_contract_invalid", "pick_game_point");
  return { path: v.path, name: v.name };
}

// Where a click on the shown frame lands in the frame's own pixels.
export function framePoint(frame: Pick<GameFrame, "width" | "height">, shown: { width: number; height: number }, at: { x: number; y: number }): { x: number; y: number } {
  const clamp = (n: number, max: number) => Math.min(max - 1, Math.max(0, Math.floor(n)));
  return { x: clamp((at.x * frame.width) / shown.width, frame.width), y: clamp((at.y * frame.height) / shown.height, frame.height) };
}

export async function captureGameFrame(sync: LocalSync): Promise<GameFrame> {
  return readGameFrame(await sync.invoke("capture_game_frame", {}));
}

export async function pickGamePoint(sync: LocalSync, x: number, y: number): Promise<GamePoint | null> {
  if (!Number.isInteger(x) || !Number.isInteger(y) || x < 0 || y < 0) throw new CommandError("pick_game_point", "game_point_invalid");
  return readGamePoint(await sync.invoke("pick_game_point", { x, y }));
}

// The held frame staged as a picture; the program lets it go either way.
export async function stageGameFrame(sync: LocalSync, frame: GameFrame): Promise<Attachment[]> {
  try {
    return readAttachments(await sync.invoke("stage_pasted_attachment", { data: frame.image.slice(frame.image.indexOf(",") + 1) }));
  } finally {
    releaseGameFrame(sync);
  }
}

export const releaseGameFrame = (sync: LocalSync) => void sync.invoke("release_game_frame", {}).catch(() => {});
