// The motion-capture offer the program sends as an event: kept only whole.
// Its card and the filming belong to the motion-capture screen; the page
// holds the offer for the chat it names until then.
import { isRecord } from "./read";

export type MotionCaptureOffer = {
  creature: string;
  move: string;
  action: string;
  chatId: string;
  folderPath: string;
  seeds: number[];
  costUsdPerClip: number;
  filmToken: string;
  reference: string | null;
};

const NAME = /^[a-z][a-z0-9_]{0,39}$/;
const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;

export function readMotionCaptureOffer(v: unknown): MotionCaptureOffer | null {
  if (!isRecord(v)) return null;
  const text = (x: unknown) => (typeof x === "string" && x.trim() !== "" ? x : null);
  const seeds = Array.isArray(v.seeds) ? v.seeds.filter((s): s is number => typeof s === "number" && Number.isSafeInteger(s) && s > 0) : [];
  const creature = typeof v.creature === "string" && NAME.test(v.creature) ? v.creature : null;
  const move = typeof v.move === "string" && NAME.test(v.move) ? v.move : null;
  const action = text(v.action);
  const chatId = text(v.chatId);
  const folderPath = text(v.folderPath);
  const filmToken = text(v.filmToken);
  const cost = typeof v.costUsdPerClip === "number" && Number.isFinite(v.costUsdPerClip) ? v.costUsdPerClip : null;
  if (!creature || !move || !action || !chatId || !folderPath || !filmToken || cost === null || seeds.length === 0) return null;
  const reference = typeof v.reference === "string" && v.reference.length % 4 === 0 && BASE64.test(v.reference) ? v.reference : null;
  return { creature, move, action, chatId, folderPath, seeds, costUsdPerClip: cost, filmToken, reference };
}
