// The answers the model picker reads: the catalogue, Claude Code's status,
// the ChatGPT account and its models, and whether a vendor key is
// connected. Catalogue rows without a key or a label are dropped; a status
// without its marker field is refused whole.
import { fail, isRecord, trimmedOrNull } from "./read";
import type { ChatgptModel, ClaudeModel, PickerRow, PickerSource } from "../../chat/picker/models";

const SOURCES: readonly string[] = ["claude-code", "chatgpt", "openrouter", "openai", "anthropic", "deepseek", "local"];
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string" && x !== "") : []);
const whole = (v: unknown): number | null => (typeof v === "number" && Number.isInteger(v) && v > 0 ? v : null);

export function readAccountModels(v: unknown): PickerRow[] {
  if (!isRecord(v) || !Array.isArray(v.models)) fail("account_models_contract_invalid");
  const out: PickerRow[] = [];
  for (const m of v.models) {
    if (!isRecord(m)) continue;
    const key = trimmedOrNull(m.key);
    const label = trimmedOrNull(m.label);
    if (!key || !label) continue;
    const source = (typeof m.source === "string" && SOURCES.includes(m.source) ? m.source : key.startsWith("or:") ? "openrouter" : "hosted") as PickerSource;
    const modalities = texts(m.inputModalities);
    out.push({
      key,
      label,
      detail: trimmedOrNull(m.detail),
      vendorLabel: trimmedOrNull(m.vendorLabel),
      source,
      effortOptions: texts(m.effortOptions).filter((e) => e === "low" || e === "medium" || e === "high"),
      defaultEffort: trimmedOrNull(m.defaultEffort),
      inputModalities: modalities.length ? modalities : ["text", "image"],
      contextWindow: whole(m.contextWindow),
      family: trimmedOrNull(m.family),
    });
  }
  return out;
}

export function readClaudeStatus(v: unknown): { installed: boolean; signedIn: boolean; models: ClaudeModel[] } {
  if (!isRecord(v) || typeof v.installed !== "boolean") fail("claude_code_status_contract_invalid");
  const models: ClaudeModel[] = [];
  for (const m of Array.isArray(v.models) ? v.models : []) {
    if (!isRecord(m) || !trimmedOrNull(m.id) || !trimmedOrNull(m.label)) continue;
    models.push({ id: (m.id as string).trim(), label: (m.label as string).trim(), isDefault: m.isDefault === true, description: trimmedOrNull(m.description), effortLevels: texts(m.effortLevels), resolvedModel: trimmedOrNull(m.resolvedModel) });
  }
  return { installed: v.installed, signedIn: v.installed && v.signedIn === true, models };
}

export function readDirectorAccount(v: unknown): { connected: boolean; selectedModelId: string | null } {
  if (!isRecord(v) || typeof v.connected !== "boolean" || typeof v.homePath !== "string") fail("director_account_contract_invalid");
  return { connected: v.connected, selectedModelId: trimmedOrNull(v.selectedModelId) };
}

// A list of models, bare or under `models`.
export function readDirectorAccountModels(v: unknown): ChatgptModel[] {
  const list = Array.isArray(v) ? v : isRecord(v) && Array.isArray(v.models) ? v.models : null;
  if (!list) fail("director_account_models_contract_invalid");
  const out: ChatgptModel[] = [];
  for (const m of list) {
    if (!isRecord(m) || !trimmedOrNull(m.id) || !trimmedOrNull(m.label)) continue;
    out.push({ id: (m.id as string).trim(), label: (m.label as string).trim(), isDefault: m.isDefault === true, defaultEffort: trimmedOrNull(m.defaultEffort), effortLevels: texts(m.effortLevels) });
  }
  return out;
}

export function readKeyConnected(v: unknown): boolean {
  if (!isRecord(v) || typeof v.connected !== "boolean") fail("connector_key_status_contract_invalid");
  return v.connected;
}
