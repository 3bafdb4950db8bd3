// Colours code in replies: GDScript, C#, diffs; anything else is one plain run.
export type TokenKind =
  | "comment" | "string" | "annotation" | "number" | "keyword" | "control" | "type"
  | "function" | "call" | "member" | "symbol" | "hunk" | "added" | "removed" | "context";
export type Token = { text: string; kind: TokenKind | null };

const GD_KEYWORDS = new Set(
  "class class_name extends is in as self super signal func static const enum var breakpoint preload await yield assert not and or true false null PI TAU INF NAN".split(" "),
);
const GD_CONTROL = new Set("if elif else for while match when break continue pass return".split(" "));
const GD_BASE = new Set("int float bool void".split(" "));
const CS_CONTROL = new Set(
  "if else for foreach while do switch case break continue return throw try catch finally goto yield default when".split(" "),
);
const CS_KEYWORDS = new Set(
  "abstract as async await base bool break case catch class const continue default delegate do double else enum event false finally float for foreach get if in init int interface internal is long namespace new null object out override partial private protected public readonly record ref return sealed set static string struct switch this throw true try typeof uint using var virtual void while yield".split(" "),
);

type Lang = "gd" | "cs";

function languageOf(language: string): Lang | "diff" | null {
  const l = language.toLowerCase();
  if (l === "gdscript" || l === "gd" || l === "godot") return "gd";
  if (l === "csharp" || l === "cs" || l === "c#") return "cs";
  if (l === "diff" || l === "patch") return "diff";
  return null;
}

const GD_SCAN =
  /(#[^\n]*)|((?:[&^])?(?:"""[\s\S]*?(?:"""|$)|'''[\s\S]*?(?:'''|$)|"(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?))|(@[A-Za-z_]\w*)|(0x[0-9A-Fa-f_]+|0b[01_]+|(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][+-]?\d+)?)|([A-Za-z_]\w*)/g;
// Verbatim strings (an "@" among the prefixes) may span lines and double
// their quotes; other strings end at the line's end.
const CS_SCAN =
  /(\/\/[^\n]*|\/\*[\s\S]*?(?:\*\/|$))|((?:@\$?|\$@)"(?:[^"]|"")*"?|\$?\$?"(?:[^"\\\n]|\\.|"")*"?|'(?:[^'\\\n]|\\.)*'?)|(\[[A-Z]\w*(?:\([^\n)]*\))?\])|(0[xX][0-9A-Fa-f_]+[uUlL]*|(?:\d[\d_]*\.?[\d_]*|\.\d[\d_]*)(?:[eE][+-]?\d+)?[fdmuUlL]?)|([A-Za-z_]\w*)/g;

function push(out: Token[], text: string, kind: TokenKind | null) {
  if (text === "") return;
  const last = out[out.length - 1];
  if (last && last.kind === kind) last.text += text;
  else out.push({ text, kind });
}

function wordKind(lang: Lang, code: string, word: string, start: number, previousWord: string | null): TokenKind | null {
  if (lang === "gd" && previousWord === "func") return "function";
  const control = lang === "gd" ? GD_CONTROL : CS_CONTROL;
  if (control.has(word)) return "control";
  if (lang === "gd" && GD_BASE.has(word)) return "type";
  if ((lang === "gd" ? GD_KEYWORDS : CS_KEYWORDS).has(word)) return "keyword";
  if (lang === "gd" && /^[A-Z]\w*$/.test(word) && /[a-z]/.test(word)) return "type";
  const after = code.slice(start + word.length, start + word.length + 64);
  if (/^[ \t]*\(/.test(after)) return "call";
  if (start > 0 && code[start - 1] === ".") return "member";
  return null;
}

function scan(code: string, lang: Lang): Token[] {
  const out: Token[] = [];
  const re = new RegExp(lang === "gd" ? GD_SCAN.source : CS_SCAN.source, "g");
  let at = 0;
  let previousWord: string | null = null;
  const between = (text: string) => {
    // White space is plain; anything else between matches is a symbol.
    for (const part of text.split(/(\s+)/)) if (part) push(out, part, /^\s+$/.test(part) ? null : "symbol");
    // A function's name follows its keyword across blanks only.
    if (/\S/.test(text)) previousWord = null;
  };
  for (let m = re.exec(code); m; m = re.exec(code)) {
    if (m[0] === "") {
      re.lastIndex++;
      continue;
    }
    between(code.slice(at, m.index));
    at = m.index + m[0].length;
    if (m[1] !== undefined) push(out, m[0], "comment");
    else if (m[2] !== undefined) push(out, m[0], "string");
    else if (m[3] !== undefined) push(out, m[0], "annotation");
    else if (m[4] !== undefined) push(out, m[0], "number");
    else {
      push(out, m[0], wordKind(lang, code, m[0], m.index, previousWord));
      previousWord = m[0];
      continue;
    }
    previousWord = null;
  }
  between(code.slice(at));
  return out;
}

function diff(code: string): Token[] {
  const lines = code.split("\n");
  return lines.map((line, i) => {
    const text = (line === "" ? " " : line) + (i < lines.length - 1 ? "\n" : "");
    if (line.startsWith("@@")) return { text, kind: "hunk" };
    if (line.startsWith("+") && !line.startsWith("+++")) return { text, kind: "added" };
    if (line.startsWith("-") && !line.startsWith("---")) return { text, kind: "removed" };
    return { text, kind: "context" };
  });
}

export function highlightCode(code: string, language: string): Token[] {
  const lang = languageOf(language);
  if (lang === "diff") return diff(code);
  if (lang === null) return code === "" ? [] : [{ text: code, kind: null }];
  return scan(code, lang);
}
