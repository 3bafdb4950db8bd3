// Where a chat's turns run: the picker's rows, resolving a chat's stored
// model key to one of them, the tabs, families, search and recent rows, and
// the context usage words. Pure functions; the picker and the catalogue
// reader hand in what they know.
//
// Today the program offers no local-model catalogue to this page, so a
// local key resolves to a row named after its file and the Local tab shows
// only when such rows are handed in.
import { storageJson, storageSet } from "../../shell/pageStorage";
import { TEXT } from "../../text/text";

const P = TEXT.director.picker;

export type PickerSource = "hosted" | "claude-code" | "chatgpt" | "openrouter" | "openai" | "anthropic" | "deepseek" | "local" | "none";
export type KeyVendor = "openrouter" | "openai" | "anthropic" | "deepseek";
export const KEY_VENDORS: readonly KeyVendor[] = ["openrouter", "openai", "anthropic", "deepseek"];

export type PickerRow = {
  key: string;
  label: string;
  detail: string | null;
  vendorLabel: string | null;
  source: PickerSource;
  effortOptions: string[];
  defaultEffort: string | null;
  inputModalities: string[];
  contextWindow: number | null;
  family: string | null;
  // The ChatGPT model a "chatgpt" row stands for.
  modelId?: string;
  // A row that opens a sign-in rather than choosing a model.
  signIn?: boolean;
  // A default row: the pill shows the model it currently uses.
  currently?: string | null;
};

export type ClaudeModel = { id: string; label: string; isDefault: boolean; description: string | null; effortLevels: string[]; resolvedModel: string | null };
export type ChatgptModel = { id: string; label: string; isDefault: boolean; defaultEffort: string | null; effortLevels: string[] };

// What the picker knows of the user's connections; null while not known.
export type PickerWorld = {
  catalogue: PickerRow[];
  claude: { installed: boolean; signedIn: boolean; models: ClaudeModel[] } | null;
  chatgpt: { connected: boolean; selectedModelId: string | null; models: ChatgptModel[] } | null;
  keys: Record<KeyVendor, boolean> | null;
  local: PickerRow[];
};

export const HOSTED_KEY = "plan:auto";
export const NO_AI_KEY = "no-ai";
export const CLAUDE_KEY = "claude-code";
export const CLAUDE_SET_UP_KEY = "claude-code-set-up";
export const CHATGPT_KEY = "chatgpt";
export const CHATGPT_SIGN_IN_KEY = "chatgpt-sign-in";
export const LOCAL_KEY_PREFIX = "local:";
export const RECENT_MODELS_KEY = "zembrook.modelPicker.recent";
export const RECENT_MODELS_MAX = 3;
export const CONTEXT_NEAR_FULL_PERCENT = 90;
export const CONTEXT_LONG_PERCENT = 75;

const CLAUDE_ID = /^[A-Za-z0-9._[\]-]{1,128}$/;
const VENDOR_ID = /^[A-Za-z0-9._:-]{1,128}$/;
const OPENROUTER_ID = /^[^\s/]+\/\S+$/;
const DEFAULT_KEY_MODELS: Record<KeyVendor, string> = { openrouter: "or:openai/gpt-5.6-luna", openai: "openai:gpt-5.6-luna", anthropic: "anthropic:claude-opus-5", deepseek: "deepseek:deepseek-flash" };
const KEY_PREFIX: Record<KeyVendor, string> = { openrouter: "or:", openai: "openai:", anthropic: "anthropic:", deepseek: "deepseek:" };

const row = (key: string, label: string, source: PickerSource, more: Partial<PickerRow> = {}): PickerRow => ({
  key,
  label,
  detail: null,
  vendorLabel: null,
  source,
  effortOptions: [],
  defaultEffort: null,
  inputModalities: ["text", "image"],
  contextWindow: null,
  family: null,
  ...more,
});

export const hostedRow = (): PickerRow => row(HOSTED_KEY, P.hosted, "hosted");
export const noAiRow = (): PickerRow => row(NO_AI_KEY, P.pickAModel, "none", { inputModalities: ["text"] });

// Hosted keys other than "plan:auto" are retired: a chat holding one is
// moved to "plan:auto" when it is opened.
export const isRetiredModelKey = (key: string | null): key is string => key !== null && key.startsWith("plan:") && key !== HOSTED_KEY;

// The vendor of a key row's key, or null.
export function keyVendorOf(key: string): KeyVendor | null {
  if (key.startsWith("or:")) return OPENROUTER_ID.test(key.slice(3)) ? "openrouter" : null;
  for (const v of ["openai", "anthropic", "deepseek"] as const) if (key.startsWith(KEY_PREFIX[v])) return VENDOR_ID.test(key.slice(KEY_PREFIX[v].length)) ? v : null;
  return null;
}

// "claude-opus-4-5-20251101" reads "Opus 4.5"; other ids keep their id.
export function claudeLabel(id: string): { label: string; detail: string | null } {
  const m = /^claude-([a-z]+)-(\d{1,2})(?:-(\d{1,2}))?(?:-(\d{8}))?$/.exec(id);
  if (!m) return { label: id, detail: P.modelId(id) };
  const family = m[1][0].toUpperCase() + m[1].slice(1);
  return { label: `${family} ${m[2]}${m[3] !== undefined ? `.${m[3]}` : ""}`, detail: null };
}

function claudeRows(w: PickerWorld): PickerRow[] {
  const c = w.claude;
  if (!c || !c.installed) return [];
  if (!c.signedIn) return [row(CLAUDE_SET_UP_KEY, P.claudeSignIn, "claude-code", { detail: P.claudeSignInDetail, signIn: true })];
  const def = c.models.find((m) => m.isDefault) ?? null;
  const current = def ? (def.resolvedModel ?? def.label) : null;
  const rows = [row(CLAUDE_KEY, P.claudeDefault, "claude-code", { detail: current ? P.currently(current) : null, currently: current, effortOptions: def?.effortLevels ?? [], vendorLabel: P.tabs.claude })];
  for (const m of c.models) {
    if (m.isDefault || !CLAUDE_ID.test(m.id)) continue;
    rows.push(row(`${CLAUDE_KEY}:${m.id}`, m.label, "claude-code", { detail: m.description, effortOptions: m.effortLevels, vendorLabel: P.tabs.claude }));
  }
  return rows;
}

function chatgptRows(w: PickerWorld): PickerRow[] {
  const g = w.chatgpt;
  if (!g) return [];
  if (!g.connected) return [row(CHATGPT_SIGN_IN_KEY, P.chatgptSignIn, "chatgpt", { detail: P.chatgptSignInDetail, signIn: true })];
  return g.models.map((m) =>
    row(CHATGPT_KEY, m.label, "chatgpt", { modelId: m.id, effortOptions: m.effortLevels, defaultEffort: m.defaultEffort, vendorLabel: P.tabs.chatgpt, detail: m.isDefault ? P.currently(m.label) : null }),
  );
}

const connected = (w: PickerWorld, v: KeyVendor) => w.keys === null || w.keys[v];

// Rows of the user's keys: the catalogue's rows of each connected vendor,
// else one row derived from the vendor's default model (text only).
function keyRows(w: PickerWorld): PickerRow[] {
  if (!w.keys) return w.catalogue.filter((r) => KEY_VENDORS.includes(r.source as KeyVendor));
  const out: PickerRow[] = [];
  for (const v of KEY_VENDORS) {
    if (!w.keys[v]) continue;
    const rows = w.catalogue.filter((r) => r.source === v);
    out.push(...(rows.length ? rows : [derivedKeyRow(DEFAULT_KEY_MODELS[v], v)]));
  }
  return out;
}

function derivedKeyRow(key: string, v: KeyVendor): PickerRow {
  const id = key.slice(KEY_PREFIX[v].length);
  return row(key, id, v, { vendorLabel: P.vendors[v], inputModalities: ["text"] });
}

// Every row the picker lists, by source.
export function allRows(w: PickerWorld): PickerRow[] {
  const hosted = w.catalogue.find((r) => r.source === "hosted") ?? hostedRow();
  return [hosted, ...claudeRows(w), ...completeClaude(claudeRows(w), w.catalogue), ...chatgptRows(w), ...keyRows(w), ...w.local];
}

// The default row of a chat without a usable key.
export function defaultRow(w: PickerWorld): PickerRow {
  if (w.claude?.installed && w.claude.signedIn) return claudeRows(w)[0];
  const g = chatgptRows(w).filter((r) => !r.signIn);
  if (g.length) return g.find((r) => r.modelId === w.chatgpt?.selectedModelId) ?? g.find((r) => r.detail !== null) ?? g[0];
  if (w.keys) {
    for (const v of KEY_VENDORS) {
      if (!w.keys[v]) continue;
      return w.catalogue.find((r) => r.key === DEFAULT_KEY_MODELS[v]) ?? derivedKeyRow(DEFAULT_KEY_MODELS[v], v);
    }
  }
  return w.catalogue.find((r) => r.source === "hosted") ?? noAiRow();
}

export type Selection = { row: PickerRow; effort: string | null };

const withEffort = (r: PickerRow, stored: string | null): Selection => ({ row: r, effort: stored !== null && r.effortOptions.includes(stored) ? stored : r.defaultEffort });

// The row and effort a chat's stored key stands for.
export function resolvePickerSelection(key: string | null, effort: string | null, w: PickerWorld): Selection {
  const k = key?.trim() ?? "";
  if (k.startsWith("plan:")) return withEffort(w.catalogue.find((r) => r.source === "hosted") ?? hostedRow(), effort);
  if (k.startsWith(LOCAL_KEY_PREFIX) && k.length > LOCAL_KEY_PREFIX.length) {
    const file = k.slice(LOCAL_KEY_PREFIX.length).split(/[\\/]/).pop() || k;
    return withEffort(w.local.find((r) => r.key === k) ?? row(k, file, "local", { inputModalities: ["text"] }), effort);
  }
  if (k === CLAUDE_KEY || (k.startsWith(`${CLAUDE_KEY}:`) && CLAUDE_ID.test(k.slice(CLAUDE_KEY.length + 1)))) {
    const found = [...claudeRows(w), ...completeClaude(claudeRows(w), w.catalogue)].find((r) => r.key === k);
    if (found) return withEffort(found, effort);
    if (k === CLAUDE_KEY) return withEffort(row(CLAUDE_KEY, P.claudeDefault, "claude-code", { vendorLabel: P.tabs.claude }), effort);
    const id = k.slice(CLAUDE_KEY.length + 1);
    const l = claudeLabel(id);
    return withEffort(row(k, l.label, "claude-code", { detail: l.detail, vendorLabel: P.tabs.claude }), effort);
  }
  if (k === CHATGPT_KEY) {
    const g = chatgptRows(w).filter((r) => !r.signIn);
    const found = g.find((r) => r.modelId === w.chatgpt?.selectedModelId) ?? g.find((r) => r.detail !== null) ?? g[0];
    return withEffort(found ?? row(CHATGPT_KEY, P.tabs.chatgpt, "chatgpt", { vendorLabel: P.tabs.chatgpt }), effort);
  }
  const v = keyVendorOf(k);
  if (v && connected(w, v)) return withEffort(w.catalogue.find((r) => r.key === k) ?? derivedKeyRow(k, v), effort);
  return withEffort(defaultRow(w), effort);
}

// Claude Code's own rows completed from the catalogue's "anthropic/claude-…"
// ids: per family, only versions newer than the account's newest.
export function completeClaude(own: readonly PickerRow[], catalogue: readonly PickerRow[]): PickerRow[] {
  if (!own.length || own[0].signIn) return [];
  const newest = new Map<string, [number, number]>();
  for (const r of own) {
    const v = versionOf(r.label);
    if (!v) continue;
    const was = newest.get(v.family);
    if (!was || newer(v.version, was)) newest.set(v.family, v.version);
  }
  const out = new Map<string, PickerRow>();
  for (const c of catalogue) {
    const id = c.key.startsWith("or:") ? c.key.slice(3) : c.key;
    const m = /^anthropic\/claude-([a-z]+)-(\d{1,2})(?:[.-](\d{1,2}))?$/.exec(id);
    if (!m) continue;
    const family = m[1][0].toUpperCase() + m[1].slice(1);
    const version: [number, number] = [Number(m[2]), m[3] !== undefined ? Number(m[3]) : 0];
    const have = newest.get(family.toLowerCase());
    if (!have || !newer(version, have)) continue;
    const modelId = `claude-${m[1]}-${m[2]}${m[3] !== undefined ? `-${m[3]}` : ""}`;
    out.set(modelId, row(`${CLAUDE_KEY}:${modelId}`, claudeLabel(modelId).label, "claude-code", { vendorLabel: P.tabs.claude, contextWindow: c.contextWindow }));
  }
  return [...out.values()];
}

const newer = (a: [number, number], b: [number, number]) => a[0] > b[0] || (a[0] === b[0] && a[1] > b[1]);

function versionOf(label: string): { family: string; version: [number, number] } | null {
  const m = /^([A-Za-z][\w-]*)\s+(\d+)(?:\.(\d+))?(?=\s|$)/.exec(label.trim());
  return m ? { family: m[1].toLowerCase(), version: [Number(m[2]), m[3] !== undefined ? Number(m[3]) : 0] } : null;
}

// Of each family of one source only the newest version is listed; the
// others are returned as earlier versions.
export function foldFamilies(rows: readonly PickerRow[]): { shown: PickerRow[]; earlier: PickerRow[] } {
  const best = new Map<string, { row: PickerRow; version: [number, number] }>();
  for (const r of rows) {
    const v = versionOf(r.label);
    if (!v) continue;
    const k = `${r.source}\u0000${v.family}`;
    const was = best.get(k);
    if (!was || newer(v.version, was.version)) best.set(k, { row: r, version: v.version });
  }
  const shown: PickerRow[] = [];
  const earlier: PickerRow[] = [];
  for (const r of rows) {
    const v = versionOf(r.label);
    if (!v || best.get(`${r.source}\u0000${v.family}`)?.row === r) shown.push(r);
    else earlier.push(r);
  }
  return { shown, earlier };
}

export type PickerTab = "hosted" | "claude" | "chatgpt" | "keys" | "local";

export function tabOf(source: PickerSource): PickerTab {
  if (source === "claude-code") return "claude";
  if (source === "chatgpt") return "chatgpt";
  if (source === "local") return "local";
  if (KEY_VENDORS.includes(source as KeyVendor)) return "keys";
  return "hosted";
}

export function visibleTabs(w: PickerWorld, rows: readonly PickerRow[]): PickerTab[] {
  const tabs: PickerTab[] = ["hosted", "claude", "chatgpt"];
  if ((w.keys && KEY_VENDORS.some((v) => w.keys![v])) || rows.some((r) => tabOf(r.source) === "keys")) tabs.push("keys");
  if (rows.some((r) => r.source === "local")) tabs.push("local");
  return tabs;
}

// Rows whose label or vendor holds the query, case-insensitive.
export function searchRows(rows: readonly PickerRow[], query: string): PickerRow[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => r.label.toLowerCase().includes(q) || (r.vendorLabel ?? "").toLowerCase().includes(q));
}

export const rowId = (r: PickerRow) => (r.modelId ? `${r.key}#${r.modelId}` : r.key);

export function effortLabel(level: string | null): string {
  if (!level) return P.effort.default;
  const known = (P.effort as Record<string, string>)[level];
  return known ?? level[0].toUpperCase() + level.slice(1);
}

export type RecentEntry = { source: string; key: string };

export function readRecent(): RecentEntry[] {
  const v = storageJson(RECENT_MODELS_KEY);
  if (!Array.isArray(v)) return [];
  const out: RecentEntry[] = [];
  for (const e of v) {
    if (typeof e !== "object" || e === null) continue;
    const { source, key } = e as Record<string, unknown>;
    if (typeof source !== "string" || typeof key !== "string" || key === "" || out.some((x) => x.key === key)) continue;
    out.push({ source, key });
    if (out.length === RECENT_MODELS_MAX) break;
  }
  return out;
}

export function rememberRecent(r: PickerRow): RecentEntry[] {
  if (r.signIn) return readRecent();
  const next = [{ source: r.source, key: rowId(r) }, ...readRecent().filter((e) => e.key !== rowId(r))].slice(0, RECENT_MODELS_MAX);
  storageSet(RECENT_MODELS_KEY, JSON.stringify(next));
  return next;
}

// Context usage of a chat's last turn.
export type ContextUsage = { usedTokens: number; windowTokens: number | null };

export function readContextUsage(v: unknown): ContextUsage | null {
  if (typeof v !== "object" || v === null) return null;
  const { usedTokens, windowTokens } = v as Record<string, unknown>;
  if (typeof usedTokens !== "number" || !Number.isInteger(usedTokens) || usedTokens < 0) return null;
  const w = typeof windowTokens === "number" && Number.isInteger(windowTokens) && windowTokens > 0 ? windowTokens : null;
  return { usedTokens, windowTokens: w };
}

// Window sizes seen after turns, by model key (for this page's life): a
// usage read without a window takes the one its model last reported.
const knownWindows = new Map<string, number>();
export const KNOWN_WINDOWS_MAX = 64;
export function withKnownWindow(u: ContextUsage, modelKey: string): ContextUsage {
  if (u.windowTokens !== null) {
    knownWindows.delete(modelKey);
    knownWindows.set(modelKey, u.windowTokens);
    if (knownWindows.size > KNOWN_WINDOWS_MAX) knownWindows.delete(knownWindows.keys().next().value as string);
    return u;
  }
  const w = knownWindows.get(modelKey);
  return w === undefined ? u : { ...u, windowTokens: w };
}

export function usedPercent(u: ContextUsage): number | null {
  if (u.windowTokens === null) return null;
  return Math.min(100, Math.max(0, Math.round((u.usedTokens / u.windowTokens) * 100)));
}
