// Reading the program's failure texts: "<code>: <sentence>", the code alone,
// or a code with detail after ":" or ";".

export const PROGRAMMING_ERROR = "programming_error";

const SCRIPT_ERRORS = ["TypeError", "ReferenceError", "SyntaxError", "RangeError"];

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

const CODE_TOKEN = /^[a-z][a-z0-9_.]{2,127}$/;
// A path that ends in a dot and an extension, optionally with :line[:column].
const FILE_NAME = /[^\s/\\]\.[A-Za-z0-9]+(:\d+(:\d+)?)?$/;

export function errorCodeOfText(text: string): string | null {
  const match = /^[^:;\s]*/.exec(text);
  const token = match ? match[0] : "";
  if (!CODE_TOKEN.test(token) || !token.includes("_")) return null;
  const after = text.charAt(token.length);
  const endsWithSentence = /[.!?…]\s*$/.test(text);
  if (after !== "" && /\s/.test(after) && endsWithSentence && FILE_NAME.test(token)) return null;
  return token;
}

export function errorCode(error: unknown): string | null {
  if (isScriptError(error)) return PROGRAMMING_ERROR;
  return errorCodeOfText(errorText(error));
}

export function contractInvalid(name: string): string {
  return `${name}_contract_invalid`;
}
