// Which addresses a reply may link to, and how a link's destination reads.
// eslint-disable-next-line no-control-regex -- control characters are what it removes
const DROPPED = /[\u0000-\u0020\u007f-\u00a0]/g;
const KEPT_SCHEMES = ["http:", "https:", "mailto:"];

// The address with control and blank characters removed, "" when its scheme
// is anything but http, https or mailto, null when nothing is left.
export function safeDesktopMarkdownUrl(raw: string): string | null {
  const url = raw.replace(DROPPED, "");
  if (url === "") return null;
  const colon = url.indexOf(":");
  if (colon > 0) {
    const stop = url.search(/[/?#]/);
    if (stop === -1 || colon < stop) {
      const scheme = url.slice(0, colon + 1).toLowerCase();
      return KEPT_SCHEMES.includes(scheme) ? url : "";
    }
  }
  return url;
}

function parsedHttp(url: string): URL | null {
  if (!/^https?:/i.test(url)) return null;
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

// What a link's tooltip says: host, path, query and fragment for web
// addresses, else the address itself.
export function desktopMarkdownDestinationLabel(url: string): string {
  const u = parsedHttp(url);
  if (!u) return url;
  const path = u.pathname === "/" && !/^https?:\/\/[^/]+\/$/i.test(url) ? "" : u.pathname;
  return `${u.host}${path}${u.search}${u.hash}`;
}

// Only https addresses with a host and no credentials open outside.
export function desktopMarkdownOpensLink(url: string): boolean {
  const u = parsedHttp(url);
  return !!u && u.protocol === "https:" && u.host !== "" && u.username === "" && u.password === "";
}

const STORE_PATH = /^\/asset\/([A-Za-z0-9_-]+)\/([A-Za-z0-9_-]+)\/?$/;
const STORE_HOST = "store-beta.godotengine.org";

// The search text for the plug-ins panel when the link is an Asset Store page.
export function godotStorePluginOf(url: string, text: string): string | null {
  const u = parsedHttp(url);
  if (!u || u.protocol !== "https:" || u.host !== STORE_HOST) return null;
  const m = STORE_PATH.exec(u.pathname);
  if (!m) return null;
  const t = text.trim();
  if (t !== "" && !t.includes("://")) return t;
  return m[2].replace(/[-_]+/g, " ");
}

export type ProjectPath = { path: string; line: number | null };

const PROJECT_PATH = /^(res:\/\/[^\s:]*?)(?::(\d+))?[.,;)]*$/;

// "res://" and a path without blanks, ":" or a ".." segment, an optional
// ":line" above 0; trailing ".", ",", ";" and ")" are dropped.
export function projectPathOf(text: string): ProjectPath | null {
  const m = PROJECT_PATH.exec(text.trim());
  if (!m) return null;
  const path = m[1];
  const rest = path.slice("res://".length);
  if (rest === "" || rest.split("/").some((s) => s === "..")) return null;
  if (m[2] !== undefined) {
    const line = Number(m[2]);
    if (!(line > 0)) return null;
    return { path, line };
  }
  return { path, line: null };
}

const SCENE = /\.(tscn|scn|tres|res)$/i;
export function isSceneOrResource(path: string): boolean {
  return SCENE.test(path);
}

// The full path of a project file: the folder (trailing separators removed)
// and the segments after "res://", joined with the folder's own separator.
export function projectFilePath(folder: string, path: string): string {
  const sep = folder.includes("\\") ? "\\" : "/";
  const base = folder.replace(/[\\/]+$/, "");
  const segments = path.replace(/^res:\/\//, "").split("/").filter((s) => s !== "");
  return [base, ...segments].join(sep);
}
