// The editor's palette: inside the Godot editor the page takes its colours
// from the editor's theme so the dock looks like the editor around it.
import "./globals";
import { HOST_THEME_EVENT } from "./theme";

export type Rgb = [number, number, number];

const WHITE: Rgb = [1, 1, 1];
const BLACK: Rgb = [0, 0, 0];

export function parseColor(text: unknown): Rgb | null {
  if (typeof text !== "string") return null;
  let hex = text.trim();
  if (hex.startsWith("#")) hex = hex.slice(1);
  if (!/^[0-9a-fA-F]{6}([0-9a-fA-F]{2})?$/.test(hex)) return null;
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255) as Rgb;
}

export function mix(a: Rgb, b: Rgb, t: number): Rgb {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
}

function luminance(c: Rgb): number {
  const lin = (v: number) => (v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4));
  return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
}

export function contrast(a: Rgb, b: Rgb): number {
  const la = luminance(a);
  const lb = luminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

function round3(v: number): number {
  return Math.round(v * 1000) / 1000;
}

export function hslTriplet(c: Rgb): string {
  const [r, g, b] = c;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  if (max !== min) {
    const d = max - min;
    s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
    if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
  }
  return `${round3(h)} ${round3(s * 100)}% ${round3(l * 100)}%`;
}

// The first of 21 steps from `from` toward `to` readable on `bg`, else `to`.
function readableStep(from: Rgb, to: Rgb, bg: Rgb): Rgb {
  for (let i = 0; i <= 20; i++) {
    const c = mix(from, to, i / 20);
    if (contrast(c, bg) >= 4.8) return c;
  }
  return to;
}

const ORANGE = {
  dark: { text: "#fa924c", fill: "#f97015" },
  light: { text: "#a54209", fill: "#e05d06" },
};

const CODE_NAMES: Record<string, string> = {
  background_color: "bg",
  text_color: "text",
  symbol_color: "symbol",
  keyword_color: "keyword",
  control_flow_keyword_color: "control",
  base_type_color: "base-type",
  engine_type_color: "type",
  string_color: "string",
  number_color: "number",
  comment_color: "comment",
  "gdscript/function_definition_color": "function",
  function_color: "call",
  member_variable_color: "member",
  "gdscript/annotation_color": "annotation",
};

export type HostPalette = {
  dark: boolean;
  tokens: Record<string, string>; // --zb-godot-<name> without the prefix
  code: Record<string, string>; // --zb-code-<name> without the prefix
  radius: number | null;
};

export function validHostTheme(value: unknown): value is { dark: boolean; colors: Record<string, unknown>; code?: unknown; cornerRadius?: unknown } {
  if (!value || typeof value !== "object") return false;
  const v = value as { dark?: unknown; colors?: unknown };
  return typeof v.dark === "boolean" && !!v.colors && typeof v.colors === "object";
}

export function computeHostPalette(theme: unknown): HostPalette | null {
  if (!validHostTheme(theme)) return null;
  const colors = theme.colors;
  const tokens: Record<string, string> = {};
  const base = parseColor(colors.base_color);
  const text = parseColor(colors.font_color);
  if (base && text) {
    const accent = parseColor(colors.accent_color) ?? text;
    const success = parseColor(colors.success_color) ?? accent;
    const warning = parseColor(colors.warning_color) ?? accent;
    const danger = parseColor(colors.error_color) ?? accent;
    const accentText = contrast(WHITE, accent) >= contrast(BLACK, accent) ? WHITE : BLACK;
    const surface = parseColor(colors.dark_color_1) ?? mix(base, BLACK, 0.1);
    const set = (name: string, c: Rgb) => (tokens[name] = hslTriplet(c));
    set("base", base);
    set("surface", surface);
    set("deep", mix(surface, BLACK, 0.25));
    const towardText: Array<[string, number]> = [
      ["layer-1", 0.06], ["subtle", 0.04], ["hover", 0.09], ["pressed", 0.15],
      ["border", 0.14], ["hairline", 0.08], ["line-strong", 0.45], ["scroll", 0.3],
    ];
    for (const [name, t] of towardText) set(name, mix(base, text, t));
    set("selected", mix(base, accent, 0.22));
    set("text", text);
    const towardBase: Array<[string, number]> = [["text-2", 0.22], ["text-3", 0.34], ["text-4", 0.45], ["text-off", 0.62]];
    for (const [name, t] of towardBase) set(name, mix(text, base, t));
    set("accent", accent);
    set("accent-text", accentText);
    set("accent-bg", mix(base, accent, 0.25));
    set("accent-edge", mix(accent, BLACK, 0.35));
    const families: Array<[string, Rgb]> = [["success", success], ["warning", warning], ["danger", danger]];
    for (const [name, c] of families) {
      set(name, c);
      set(`${name}-bg`, mix(base, c, 0.14));
      set(`${name}-border`, mix(base, c, 0.38));
    }
    const pair = theme.dark ? ORANGE.dark : ORANGE.light;
    const orangeText = parseColor(pair.text)!;
    const orangeBg = mix(base, orangeText, 0.14);
    set("orange-bg", orangeBg);
    set("orange-border", mix(base, orangeText, 0.38));
    set("orange-fill", parseColor(pair.fill)!);
    set("orange", readableStep(orangeText, text, orangeBg));
    const infoBg = mix(base, accent, 0.14);
    set("info-bg", infoBg);
    set("info-fg", readableStep(accent, text, infoBg));
    set("info-border", mix(base, accent, 0.38));
  }
  const code: Record<string, string> = {};
  if (theme.code && typeof theme.code === "object") {
    for (const [godotName, suffix] of Object.entries(CODE_NAMES)) {
      const raw = (theme.code as Record<string, unknown>)[godotName];
      if (parseColor(raw)) code[suffix] = "#" + (raw as string).trim().replace(/^#/, "");
    }
  }
  const r = theme.cornerRadius;
  const radius = typeof r === "number" && Number.isFinite(r) ? Math.min(12, Math.max(0, r)) : null;
  return { dark: theme.dark, tokens, code, radius };
}

const applied = new WeakMap<HTMLElement, string[]>();

export function applyHostPalette(root: HTMLElement, palette: HostPalette | null): void {
  for (const prop of applied.get(root) ?? []) root.style.removeProperty(prop);
  const props: string[] = [];
  if (!palette) {
    root.removeAttribute("data-zb-host");
    root.removeAttribute("data-zb-host-theme");
    root.removeAttribute("data-zb-host-radius");
    applied.set(root, props);
    return;
  }
  const put = (prop: string, value: string) => {
    root.style.setProperty(prop, value);
    props.push(prop);
  };
  for (const [name, value] of Object.entries(palette.tokens)) put(`--zb-godot-${name}`, value);
  for (const [name, value] of Object.entries(palette.code)) put(`--zb-code-${name}`, value);
  if (palette.radius !== null) {
    put("--zb-godot-radius", `${palette.radius}px`);
    root.setAttribute("data-zb-host-radius", String(palette.radius));
  } else {
    root.removeAttribute("data-zb-host-radius");
  }
  root.setAttribute("data-zb-host", "godot");
  root.setAttribute("data-zb-host-theme", palette.dark ? "dark" : "light");
  applied.set(root, props);
}

// Installed once per page: recomputed whenever the editor sends its theme.
export function installHostPalette(win: Window = window): () => void {
  const root = win.document.documentElement;
  const recompute = () => applyHostPalette(root, computeHostPalette(win.__ZEMBROOK_HOST_THEME__));
  recompute();
  win.addEventListener(HOST_THEME_EVENT, recompute);
  return () => win.removeEventListener(HOST_THEME_EVENT, recompute);
}
