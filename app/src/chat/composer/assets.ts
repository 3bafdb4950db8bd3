// "@" assets of the composer: the word being typed after "@", the search of
// the Asset Browser, the computer and the project, and the chips of the
// assets picked for the next message. Each answer is read before use.
import type { LocalSync } from "../../ipc/localSync";
import { CommandError } from "../../ipc/errors";
import { fail, isRecord, isWhole } from "../../ipc/contracts/read";

export const ASSET_SEARCH_LIMIT = 20;
// The search waits for a pause in typing before asking again.
export const ASSET_SEARCH_DEBOUNCE_MS = 150;
const HEX64 = /^[0-9a-f]{64}$/;
const SOURCES = ["library", "project", "computer"] as const;

// An asset as the program names it to a turn; its other fields (the
// project path or the computer grant) travel back unchanged.
export type AssetReference = { source: (typeof SOURCES)[number]; referenceId: string; sha256: string } & Record<string, unknown>;
export type AssetItem = {
  reference: AssetReference;
  displayName: string;
  displayPath: string;
  byteLength: number;
  available: boolean;
  unavailableReason: string | null;
  previewAvailable: boolean;
  context: string | null;
};
export type AssetSearch = { items: AssetItem[]; invalidEntries: number; incomplete: boolean };
export type AssetChip = { reference: AssetReference; displayName: string; preview: string | null };

export function isAssetReference(v: unknown): v is AssetReference {
  if (!isRecord(v) || !SOURCES.includes(v.source as AssetReference["source"])) return false;
  if (typeof v.sha256 !== "string" || !HEX64.test(v.sha256) || v.referenceId !== `asset_${v.sha256}`) return false;
  if (v.source === "computer") return typeof v.grantId === "string" && v.grantId !== "";
  return typeof v.projectRelativePath === "string" || v.source === "library";
}

const textOrNull = (v: unknown) => (v === null || v === undefined ? null : typeof v === "string" ? v : undefined);

// One asset as the program lists it, or null when it is not shaped so.
function readAssetItem(it: unknown): AssetItem | null {
  if (!isRecord(it) || !isAssetReference(it.reference) || typeof it.displayName !== "string" || it.displayName === "" || typeof it.displayPath !== "string" || !isWhole(it.byteLength)) return null;
  if ((it.availability !== "available" && it.availability !== "missing") || typeof it.previewAvailable !== "boolean") return null;
  const reason = textOrNull(it.unavailableReason);
  const context = textOrNull(it.context);
  if (reason === undefined || context === undefined) return null;
  return { reference: it.reference, displayName: it.displayName, displayPath: it.displayPath, byteLength: it.byteLength, available: it.availability === "available", unavailableReason: reason, previewAvailable: it.previewAvailable, context };
}

export function readAssetSearch(v: unknown): AssetSearch {
  const bad = (): never => fail("director_asset_search_contract_invalid", "search_director_assets");
  if (!isRecord(v) || !Array.isArray(v.items) || !isWhole(v.invalidEntries) || typeof v.incomplete !== "boolean") return bad();
  const items = v.items.map((it): AssetItem => readAssetItem(it) ?? bad());
  return { items, invalidEntries: v.invalidEntries, incomplete: v.incomplete };
}

// The program's file dialog answers a computer file as an asset, or null
// when the person closed it; anything else is refused whole.
export function readPickedAssetFile(v: unknown): AssetItem | null {
  if (v === null) return null;
  const it = readAssetItem(v);
  if (!it || it.reference.source !== "computer") return fail("director_asset_pick_contract_invalid", "pick_director_asset_file");
  return it;
}

export async function pickAssetFile(sync: LocalSync): Promise<AssetItem | null> {
  return readPickedAssetFile(await sync.invoke("pick_director_asset_file", {}));
}

export async function searchAssets(sync: LocalSync, chatId: string, query: string, limit = ASSET_SEARCH_LIMIT): Promise<AssetSearch> {
  if (!Number.isInteger(limit) || limit <= 0) throw new CommandError("search_director_assets", "local_asset_search_limit_invalid");
  return readAssetSearch(await sync.invoke("search_director_assets", { chatId, query, limit }));
}

// A PNG or other image data URL, or null when the program made none.
export async function previewAsset(sync: LocalSync, chatId: string, reference: AssetReference): Promise<string | null> {
  const v = await sync.invoke("preview_director_asset", { chatId, reference });
  if (!isRecord(v) || v.referenceId !== reference.referenceId) return null;
  return typeof v.dataUrl === "string" && v.dataUrl.startsWith("data:image/") ? v.dataUrl : null;
}

// The "@" word before the caret: an "@" at the start or after a blank, and
// no blank between it and the caret.
export function atQuery(text: string, caret: number): { start: number; query: string } | null {
  const before = text.slice(0, caret);
  const at = before.lastIndexOf("@");
  if (at < 0 || (at > 0 && !/\s/.test(before[at - 1]))) return null;
  const query = before.slice(at + 1);
  return /\s/.test(query) ? null : { start: at, query };
}

// The box without the "@" word once its asset is picked.
export function withoutAtQuery(text: string, at: { start: number; query: string }): string {
  return text.slice(0, at.start) + text.slice(at.start + 1 + at.query.length);
}

export function addAsset(chips: readonly AssetChip[], chip: AssetChip): AssetChip[] {
  return chips.some((c) => c.reference.referenceId === chip.reference.referenceId) ? [...chips] : [...chips, chip];
}
