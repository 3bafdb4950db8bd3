// The page's light and dark themes: the stored preference, the host's theme
// in the editor, and the system preference.
import "./globals";

export const THEME_KEY = "zembrook-theme";
export const THEME_EVENT = "zembrook:theme";
export const HOST_THEME_EVENT = "zembrook:host-theme";

export type ThemePreference = "light" | "dark" | "system";

export function isThemePreference(value: unknown): value is ThemePreference {
  return value === "light" || value === "dark" || value === "system";
}

export function readStoredPreference(win: Window = window): ThemePreference | null {
  try {
    const value = win.localStorage.getItem(THEME_KEY);
    return isThemePreference(value) ? value : null;
  } catch {
    return null;
  }
}

export function defaultPreference(root: HTMLElement): ThemePreference {
  const value = root.getAttribute("data-zembrook-theme-default");
  return isThemePreference(value) ? value : "system";
}

export function currentPreference(win: Window = window): ThemePreference {
  const root = win.document.documentElement;
  const applied = root.getAttribute("data-zb-theme");
  if (isThemePreference(applied)) return applied;
  return readStoredPreference(win) ?? defaultPreference(root);
}

function systemPrefersDark(win: Window): boolean {
  try {
    return win.matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return true;
  }
}

export function hostThemeDark(win: Window = window): boolean | null {
  const theme = win.__ZEMBROOK_HOST_THEME__ as { dark?: unknown } | null | undefined;
  return theme && typeof theme.dark === "boolean" ? theme.dark : null;
}

export function resolvesDark(preference: ThemePreference, win: Window = window): boolean {
  const host = hostThemeDark(win);
  if (host !== null) return host;
  if (preference === "dark") return true;
  if (preference === "light") return false;
  return systemPrefersDark(win);
}

type StyleRuntimeSwitch = (scheme: "dark" | "light") => void;
const styleRuntimes = new Set<StyleRuntimeSwitch>();

// Components with their own colour themes follow the page through this.
export function onColorSchemeSwitch(fn: StyleRuntimeSwitch): () => void {
  styleRuntimes.add(fn);
  return () => styleRuntimes.delete(fn);
}

export function applyPreference(preference: ThemePreference, win: Window = window): boolean {
  const root = win.document.documentElement;
  const dark = resolvesDark(preference, win);
  root.classList.toggle("dark", dark);
  for (const fn of styleRuntimes) fn(dark ? "dark" : "light");
  root.setAttribute("data-zb-theme", preference);
  win.document.querySelectorAll("[data-zb-theme-set]").forEach((el) => {
    el.setAttribute("aria-pressed", String(el.getAttribute("data-zb-theme-set") === preference));
  });
  return dark;
}

export function choosePreference(preference: ThemePreference, win: Window = window): void {
  try {
    win.localStorage.setItem(THEME_KEY, preference);
  } catch {
    // Private modes refuse storage; the choice still holds for this page.
  }
  applyPreference(preference, win);
  win.dispatchEvent(new CustomEvent(THEME_EVENT, { detail: preference }));
}

// Installed once per page: applies the preference and keeps it applied.
export function installTheme(win: Window = window): () => void {
  let preference = currentPreference(win);
  applyPreference(preference, win);
  const onTheme = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (isThemePreference(detail)) {
      preference = detail;
      applyPreference(preference, win);
    }
  };
  const onHostTheme = () => applyPreference(preference, win);
  const onSystem = () => {
    if (preference === "system") applyPreference(preference, win);
  };
  win.addEventListener(THEME_EVENT, onTheme);
  win.addEventListener(HOST_THEME_EVENT, onHostTheme);
  let media: MediaQueryList | null = null;
  try {
    media = win.matchMedia("(prefers-color-scheme: dark)");
    media.addEventListener("change", onSystem);
  } catch {
    media = null;
  }
  return () => {
    win.removeEventListener(THEME_EVENT, onTheme);
    win.removeEventListener(HOST_THEME_EVENT, onHostTheme);
    media?.removeEventListener("change", onSystem);
  };
}
