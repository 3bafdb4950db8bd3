// Small readers the contract validators share. Each validator reads an
// answer field by field and throws the command's contract error on the
// first field of the wrong shape, so nothing half-read is applied.
import { CommandError } from "../errors";

export class ContractError extends CommandError {}

export function fail(code: string, command = code.replace(/_contract_invalid$|_answer_invalid$/, "")): never {
  throw new ContractError(command, code);
}

// A chat id as the program mints them; an id from an event or a stored
// answer is used only in this shape.
export const isChatId = (v: unknown): v is string => typeof v === "string" && /^chat_[A-Za-z0-9-]{1,128}$/.test(v);

export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

// A trimmed text, null when absent, not a text or empty.
export function trimmedOrNull(v: unknown): string | null {
  if (typeof v !== "string") return null;
  const t = v.trim();
  return t === "" ? null : t;
}

export function isWhole(v: unknown): v is number {
  return typeof v === "number" && Number.isInteger(v) && v >= 0;
}
