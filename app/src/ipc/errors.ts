// Every failed command call rejects with one CommandError, and every screen
// reads a failure through the helpers here.
//
// The program fails a call with a text "<code>:<detail>" (a few add the
// detail after ";" instead, or give the code alone). The code is the first
// token before ":", ";" or white space when it looks like a code: a lower-case
// letter, then 2 to 127 lower-case letters, digits, "_" or ".", with at least
// one "_". A file name ending a sentence ("build_game.gd failed to parse.")
// is not a code. The detail is what follows the code and its separator.
//
// A few texts come from the window shell and the dispatcher rather than from
// a command body, and carry no code; they get one of the client's own and keep
// the whole text as the detail:
//   "invalid_args"         "invalid args `k` for command `c`: ..." (a payload
//                          key missing or of the wrong type; also "invalid args `handler`")
//   "command_not_found"    "Command x not found"
//   "command_not_allowed"  "Command x not allowed by ACL"
//   "state_not_managed"    "state not managed for field `f` on command `c`. ..."
//   "not_a_window"         "current webview is not a WebviewWindow"
//   "invalid_event_name"   "Event name must include only ..."
//   "not_in_app"           the page has no host to call (NOT_IN_APP)
// Any other text without a code gets NO_CODE, again with the whole text as
// the detail.

export const PROGRAMMING_ERROR = "programming_error";
export const NO_CODE = "no_code";
export const NOT_IN_APP = "LocalSync commands are only available inside the Zembrook desktop app.";

const SCRIPT_ERRORS = ["TypeError", "ReferenceError", "SyntaxError", "RangeError"];

const HOST_TEXTS: ReadonlyArray<[string, RegExp]> = [
  ["invalid_args", /^invalid args `[^`]*`/],
  ["command_not_found", /^Command \S+ not found$/],
  ["command_not_allowed", /^Command \S+ not allowed by ACL$/],
  ["state_not_managed", /^state not managed for field `/],
  ["not_a_window", /^current webview is not a WebviewWindow$/],
  ["invalid_event_name", /^Event name must include only /],
];

const CODE_TOKEN = /^[a-z][a-z0-9_.]{2,127}$/;
// A path that ends in a dot and an extension, optionally with :line[:column].
const FILE_NAME = /[^\s/\\]\.[A-Za-z0-9]+(:\d+(:\d+)?)?$/;

export type FailureReading = { code: string; detail: string };

// The code and detail of a failure text; NO_CODE when it carries none.
export function readFailureText(text: string): FailureReading {
  if (text === NOT_IN_APP) return { code: "not_in_app", detail: text };
  for (const [code, pattern] of HOST_TEXTS) if (pattern.test(text)) return { code, detail: text };
  const token = /^[^:;\s]*/.exec(text)?.[0] ?? "";
  if (!CODE_TOKEN.test(token) || !token.includes("_")) return { code: NO_CODE, detail: text };
  const after = text.charAt(token.length);
  const endsWithSentence = /[.!?…]\s*$/.test(text);
  if (/\s/.test(after) && endsWithSentence && FILE_NAME.test(token)) return { code: NO_CODE, detail: text };
  return { code: token, detail: text.slice(token.length + (after === "" ? 0 : 1)).trimStart() };
}

export class CommandError extends Error {
  override readonly name = "CommandError";
  readonly command: string;
  readonly code: string;
  readonly detail: string;

  // `text` is the failure as the program worded it and stays the message.
  constructor(command: string, text: string, options?: { cause?: unknown }) {
    super(text, options);
    const reading = readFailureText(text);
    this.command = command;
    this.code = reading.code;
    this.detail = reading.detail;
  }
}

export function isScriptError(error: unknown): boolean {
  return error instanceof Error && SCRIPT_ERRORS.includes(error.name);
}

export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string")
    return (error as { message: string }).message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

// What a call of `command` rejects with, whatever its host rejected with.
export function toCommandError(command: string, reason: unknown): CommandError {
  if (reason instanceof CommandError) return reason;
  return new CommandError(command, errorText(reason), reason instanceof Error ? { cause: reason } : undefined);
}

// The failure's code, or null when its text carries none. Script errors of
// the page itself count as PROGRAMMING_ERROR.
export function errorCode(error: unknown): string | null {
  if (isScriptError(error)) return PROGRAMMING_ERROR;
  const code = error instanceof CommandError ? error.code : readFailureText(errorText(error)).code;
  return code === NO_CODE ? null : code;
}

// A command answered with a shape its wrapper does not accept.
export function contractInvalid(command: string): CommandError {
  return new CommandError(command, `${command}_contract_invalid`);
}
