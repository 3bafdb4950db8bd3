// Project names from a sentence or an idea, and the dialog's name check.
import { TEXT } from "../text/text";

export const FIRST_PROJECT_NAME = TEXT.newProject.firstName;
export const FIRST_PROJECT_ALREADY_EXISTS_HERE = TEXT.newProject.alreadyExists;
export const FIRST_PROJECT_CREATE_FAILED = TEXT.newProject.createFailed;
export const FIRST_PROJECT_PLACE_UNAVAILABLE = TEXT.newProject.placeUnavailable;

// eslint-disable-next-line no-control-regex -- control characters are what it replaces
const BAD = /[\u0000-\u001f\u007f<>:"/\\|?*]/g;
const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$/i;

export function projectNameFromSentence(sentence: string): string {
  let s = sentence.replace(BAD, " ").replace(/\s+/g, " ").trim();
  if (s.length > 40) {
    const cut = s.slice(0, 41).lastIndexOf(" ");
    s = cut > 0 ? s.slice(0, cut) : s.slice(0, 40);
  }
  s = s.replace(/[\s.,;!]+$/, "");
  if (s === "" || RESERVED.test(s)) return FIRST_PROJECT_NAME;
  return s.charAt(0).toUpperCase() + s.slice(1);
}

export function projectNameFromIdea(idea: string): string {
  const start = idea.replace(/^[\s\p{P}]+/u, "");
  const m = /([,;.](?=\s|$)|[，；。])/u.exec(start);
  return projectNameFromSentence(m ? start.slice(0, m.index) : start);
}

export function nextFreeProjectName(name: string, taken: (n: string) => boolean): string {
  if (!taken(name)) return name;
  for (let n = 2; n <= 999; n++) if (!taken(`${name} (${n})`)) return `${name} (${n})`;
  return name;
}

export function projectNameProblem(name: string): string | null {
  if (name.trim() === "") return TEXT.newProject.nameEmpty;
  // eslint-disable-next-line no-control-regex -- control characters are refused
  if (/[\u0000-\u001f\u007f<>:"/\\|?*]/.test(name) || /[. ]$/.test(name) || RESERVED.test(name)) return TEXT.newProject.nameBadChars;
  return null;
}

export const FIRST_MESSAGE_MAX_BYTES = 20000;

// The system's words for "that folder is already there": Windows' file
// exists (80) and already exists (183), POSIX EEXIST (17), and the program's
// own note when every numbered name is taken.
const ALREADY_THERE = ["os error 80", "os error 183", "os error 17", "file exists", "already exists", "every name up to 99 is taken"];

function folderAlreadyThere(text: string): boolean {
  const t = text.toLowerCase();
  // "os error 17" is not "os error 170".
  return ALREADY_THERE.some((w) => {
    const at = t.indexOf(w);
    return at >= 0 && !/\d/.test(t.charAt(at + w.length));
  });
}

// `mac`: the system is macOS-like, where a folder the system keeps from the
// program answers "Operation not permitted".
export function createProjectErrorMessage(text: string, mac = false): string {
  const N = TEXT.newProject;
  if (mac && text.includes("Operation not permitted")) return TEXT.firstConversation.macBlocked;
  if (text.startsWith("project_name_invalid")) return N.nameInvalid;
  if (text.startsWith("project_rooted_mkdir_exclusive_failed") && folderAlreadyThere(text)) return FIRST_PROJECT_ALREADY_EXISTS_HERE;
  if (text.startsWith("project_parent_unavailable")) return FIRST_PROJECT_PLACE_UNAVAILABLE;
  if (text.startsWith("project_in_place_folder_already_a_project")) return TEXT.projectOpen.inPlaceAlreadyProject;
  if (text.startsWith("project_in_place_folder_not_empty")) return TEXT.projectOpen.inPlaceNotEmpty;
  return FIRST_PROJECT_CREATE_FAILED;
}

// What "desktop.first_project_failed" carries: the failure's leading
// lower-case code (at least three characters, else "create_failed"), the
// sentence shown, and the text after the first colon when it names no path
// (at most 160 characters).
export function createFailureReport(text: string): { reason: string; detail: string; diagnostic: string | null } {
  const code = /^[a-z][a-z0-9_]{2,}/.exec(text)?.[0] ?? "create_failed";
  const colon = text.indexOf(":");
  const after = colon >= 0 ? text.slice(colon + 1).trim() : "";
  const pathLike = /(^|[\s"'(])(~|\.{1,2})?[\\/]|[A-Za-z]:[\\/]/.test(after);
  return { reason: code, detail: createProjectErrorMessage(text), diagnostic: after !== "" && !pathLike ? after.slice(0, 160) : null };
}

// The folder a project of this name gets in `parent`, written with the
// parent's own separator.
export function projectFolderPath(parent: string, name: string): string {
  const sep = parent.includes("\\") && !parent.includes("/") ? "\\" : "/";
  return `${parent.replace(/[\\/]+$/, "")}${sep}${name}`;
}
