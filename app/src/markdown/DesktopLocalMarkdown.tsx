// Draws a reply's Markdown with our own components. Raw HTML is skipped, no
// address becomes a live href, and a very deep or very large reply renders
// without deep recursion: past MAX_DEPTH a node shows as its text.
import { createContext, memo, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { fromMarkdown } from "mdast-util-from-markdown";
import { gfmFromMarkdown } from "mdast-util-gfm";
import { gfm } from "micromark-extension-gfm";
import type { Nodes, Parents, RootContent, TableRow, Root } from "mdast";
import { TEXT } from "../text/text";
import { highlightCode } from "./highlight";
import { splitMarkdownBlocks } from "./blocks";
import {
  desktopMarkdownDestinationLabel,
  desktopMarkdownOpensLink,
  godotStorePluginOf,
  projectPathOf,
  safeDesktopMarkdownUrl,
} from "./links";
import { canOpenInEditor, openFileLabel, openInEditor, useOpenFileVersion } from "./openInEditor";
import { ZbContextMenu, ZbMenuItem } from "../menus/Zb";

const MAX_DEPTH = 48;
const CODE_PREVIEW_LINES = 16;
// How long "Copy" reads "Copied".
const COPIED_MS = 1600;

// Opens a web link outside (the chat supplies it through open_external_link).
export const DesktopLocalMarkdownLinkContext = createContext<((url: string) => void) | null>(null);
// Opens the plug-ins panel searching a name.
export const DesktopLocalPluginLinkContext = createContext<((search: string) => void) | null>(null);

// The parser's cost grows with the square of container nesting; a line
// nested deeper than any reply needs is shown as text instead.
const MAX_CONTAINER_PREFIX = 256;
const CONTAINER_PREFIX = /^(?:[ \t>*+-]|\d{1,9}[.)])*/;

function nestsTooDeep(markdown: string): boolean {
  let start = 0;
  while (start <= markdown.length) {
    let end = markdown.indexOf("\n", start);
    if (end === -1) end = markdown.length;
    if (end - start > MAX_CONTAINER_PREFIX) {
      const prefix = CONTAINER_PREFIX.exec(markdown.slice(start, start + MAX_CONTAINER_PREFIX + 16))?.[0] ?? "";
      if (prefix.length > MAX_CONTAINER_PREFIX) return true;
    }
    start = end + 1;
  }
  return false;
}

export function parseDesktopMarkdown(markdown: string): Root {
  if (nestsTooDeep(markdown))
    return { type: "root", children: [{ type: "code", lang: null, meta: null, value: markdown }] };
  return fromMarkdown(markdown, { extensions: [gfm()], mdastExtensions: [gfmFromMarkdown()] });
}

// The plain text of a node, walked without recursion.
export function nodeText(node: Nodes): string {
  const out: string[] = [];
  const stack: Nodes[] = [node];
  while (stack.length) {
    const n = stack.pop()!;
    if (n.type === "html") continue;
    if ("value" in n && typeof n.value === "string") out.push(n.value);
    else if (n.type === "break") out.push("\n");
    if ("children" in n) for (let i = n.children.length - 1; i >= 0; i--) stack.push(n.children[i]);
  }
  return out.join("");
}

const NUMBER_CELL = /^[+-]?\d{1,3}(,\d{3})*(\.\d+)?\s?(%|ms|s|px|fps|KB|MB|GB|x)?$|^[+-]?\d+(\.\d+)?\s?(%|ms|s|px|fps|KB|MB|GB|x)?$/;

function FileLink({ path, line, children, code }: { path: string; line: number | null; children: ReactNode; code?: boolean }) {
  const label = openFileLabel(path, line);
  const open = () => void openInEditor(path, line).catch(() => {});
  return (
    <span
      role="link"
      tabIndex={0}
      className={code ? "zb-md-code zb-md-file" : "zb-md-link zb-md-file"}
      title={label}
      onClick={open}
      onKeyDown={(e) => {
        if (e.key === "Enter") open();
      }}
    >
      {children}
    </span>
  );
}

function WebLink({ url, children, text }: { url: string; children: ReactNode; text: string }) {
  const opener = useContext(DesktopLocalMarkdownLinkContext);
  const plugin = useContext(DesktopLocalPluginLinkContext);
  const tip = desktopMarkdownDestinationLabel(url);
  const opens = opener !== null && desktopMarkdownOpensLink(url);
  const search = plugin ? godotStorePluginOf(url, text) : null;
  return (
    <>
      {opens ? (
        <span
          role="link"
          tabIndex={0}
          className="zb-md-link"
          title={tip}
          onClick={() => opener(url)}
          onKeyDown={(e) => {
            if (e.key === "Enter") opener(url);
          }}
        >
          {children}
          {"\u2197"}
        </span>
      ) : (
        <span className="zb-md-link" title={tip}>
          {children}
        </span>
      )}
      {search !== null && plugin && (
        <button type="button" className="zb-md-install" title={TEXT.markdown.installTip} onClick={() => plugin(search)}>
          {TEXT.markdown.install}
        </button>
      )}
    </>
  );
}

// A link of a reply: a project file when files can be opened, else a web
// address that passed the link rule, else its text alone.
export function MarkdownLink({ url, text, children }: { url: string; text: string; children: ReactNode }) {
  const path = projectPathOf(url);
  if (path && canOpenInEditor())
    return (
      <FileLink path={path.path} line={path.line}>
        {children}
      </FileLink>
    );
  const safe = safeDesktopMarkdownUrl(url);
  if (!safe) return <>{children}</>;
  return (
    <WebLink url={safe} text={text}>
      {children}
    </WebLink>
  );
}

const FILE_NAME = /^[A-Za-z0-9_./:-]*\.[A-Za-z0-9]+(:\d+)?$/;

// The first word of the fence's extra text that reads as a file name.
function fenceFileName(meta: string | null | undefined): string | null {
  return (meta ?? "").split(/\s+/).find((w) => w !== "" && FILE_NAME.test(w)) ?? null;
}

function resPathOfFile(name: string): { path: string; line: number | null } | null {
  const base = name.startsWith("res://") ? name : "res://" + name.replace(/^\.?\//, "");
  return projectPathOf(base);
}

function outputLineKind(line: string): string | null {
  const t = line.trimStart().toUpperCase();
  if (t.startsWith("SCRIPT ERROR") || t.startsWith("USER ERROR") || t.startsWith("ERROR") || t.startsWith("PARSE ERROR"))
    return "error";
  if (t.startsWith("USER WARNING") || t.startsWith("WARNING")) return "warning";
  if (line.trimStart().startsWith("at: ")) return "muted";
  return null;
}

function OutputLine({ line }: { line: string }) {
  const parts = line.split(/(res:\/\/[^\s:]+(?::\d+)?)/);
  return (
    <span className={`zb-md-out-${outputLineKind(line) ?? "plain"}`}>
      {parts.map((p, i) => {
        const path = i % 2 === 1 && canOpenInEditor() ? projectPathOf(p) : null;
        return path ? (
          <FileLink key={i} path={path.path} line={path.line}>
            {p}
          </FileLink>
        ) : (
          p
        );
      })}
      {"\n"}
    </span>
  );
}

export function DesktopLocalCodeTokens({ code, language }: { code: string; language: string }) {
  const tokens = useMemo(() => highlightCode(code, language), [code, language]);
  return (
    <>
      {tokens.map((t, i) =>
        t.kind ? (
          <span key={i} className={`zb-tok-${t.kind}`}>
            {t.text}
          </span>
        ) : (
          t.text
        ),
      )}
    </>
  );
}

function CodeBlock({ code, lang, meta }: { code: string; lang: string | null; meta: string | null }) {
  const [expanded, setExpanded] = useState(false);
  const [copied, setCopied] = useState(false);
  const language = (lang ?? "").toLowerCase();
  const fileName = fenceFileName(meta);
  const file = fileName ? resPathOfFile(fileName) : null;
  const lines = code.split("\n");
  const long = lines.length > CODE_PREVIEW_LINES;
  const shown = long && !expanded ? lines.slice(0, CODE_PREVIEW_LINES).join("\n") : code;
  const pre = useRef<HTMLPreElement>(null);
  const [selected, setSelected] = useState("");
  useEffect(() => {
    if (!copied) return;
    const h = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(h);
  }, [copied]);
  const write = (text: string, mark: boolean) => {
    void navigator.clipboard?.writeText(text).then(
      () => mark && setCopied(true),
      () => {},
    );
  };
  const copy = () => write(code, true);
  // "Copy" offers the selection only when it lies inside this block.
  const readSelection = () => {
    const sel = window.getSelection();
    const inside = sel && !sel.isCollapsed && pre.current?.contains(sel.anchorNode) && pre.current.contains(sel.focusNode);
    setSelected(inside ? sel.toString() : "");
  };
  return (
    <ZbContextMenu
      className="zb-md-codeblock"
      label={TEXT.markdown.codeActions}
      onOpen={readSelection}
      menu={
        <>
          {selected && (
            <ZbMenuItem shortcut="Ctrl+C" onSelect={() => write(selected, false)}>
              {TEXT.markdown.copy}
            </ZbMenuItem>
          )}
          <ZbMenuItem onSelect={copy}>{TEXT.markdown.copyCode}</ZbMenuItem>
        </>
      }
    >
      <div className="zb-md-codehead">
        <span>{language === "output" ? TEXT.markdown.output : language || TEXT.markdown.code}</span>
        {fileName && <span className="zb-md-filename">{fileName}</span>}
        {file && canOpenInEditor() && (
          <button type="button" title={openFileLabel(file.path, file.line)} onClick={() => void openInEditor(file.path, file.line).catch(() => {})}>
            {TEXT.markdown.open}
          </button>
        )}
        <button type="button" onClick={copy}>
          {copied ? TEXT.markdown.copied : TEXT.markdown.copy}
        </button>
      </div>
      <pre ref={pre}>
        <code>
          {language === "output" ? (
            shown.split("\n").map((l, i) => <OutputLine key={i} line={l} />)
          ) : (
            <DesktopLocalCodeTokens code={shown} language={language} />
          )}
        </code>
      </pre>
      {long && !expanded && (
        <button type="button" className="zb-md-showall" onClick={() => setExpanded(true)}>
          {TEXT.markdown.showAllLines(lines.length)}
        </button>
      )}
    </ZbContextMenu>
  );
}

function Children({ node, depth, inList, inTable }: { node: Parents; depth: number; inList?: boolean; inTable?: boolean }) {
  return (
    <>
      {node.children.map((child, i) => (
        <MdNode key={i} node={child} depth={depth + 1} inList={inList} inTable={inTable} />
      ))}
    </>
  );
}

function TableRows({ rows, depth }: { rows: TableRow[]; depth: number }) {
  const [head, ...body] = rows;
  return (
    <div className="zb-md-table">
      <table>
        {head && (
          <thead>
            <tr>
              {head.children.map((c, i) => (
                <th key={i}>
                  <Children node={c} depth={depth} inTable />
                </th>
              ))}
            </tr>
          </thead>
        )}
        <tbody>
          {body.map((r, i) => (
            <tr key={i}>
              {r.children.map((c, j) => (
                <td key={j} className={NUMBER_CELL.test(nodeText(c).trim()) ? "zb-md-num" : undefined}>
                  <Children node={c} depth={depth} inTable />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function MdNode({ node, depth, inList, inTable }: { node: RootContent; depth: number; inList?: boolean; inTable?: boolean }): ReactNode {
  if (depth > MAX_DEPTH) return nodeText(node);
  switch (node.type) {
    case "html":
      return null;
    case "text":
      return node.value;
    case "paragraph":
      return (
        <p>
          <Children node={node} depth={depth} />
        </p>
      );
    case "heading": {
      const H = `h${node.depth}` as "h1";
      return (
        <H>
          <Children node={node} depth={depth} />
        </H>
      );
    }
    case "strong":
      return (
        <strong>
          <Children node={node} depth={depth} />
        </strong>
      );
    case "emphasis":
      return (
        <em>
          <Children node={node} depth={depth} />
        </em>
      );
    case "delete":
      return (
        <del>
          <Children node={node} depth={depth} />
        </del>
      );
    case "break":
      return <br />;
    case "thematicBreak":
      return <hr />;
    case "blockquote":
      return (
        <blockquote>
          <Children node={node} depth={depth} />
        </blockquote>
      );
    case "list": {
      const cls = inList && !node.ordered ? "zb-md-sublist" : undefined;
      return node.ordered ? (
        <ol start={node.start ?? 1}>
          <Children node={node} depth={depth} inList />
        </ol>
      ) : (
        <ul className={cls}>
          <Children node={node} depth={depth} inList />
        </ul>
      );
    }
    case "listItem":
      return (
        <li>
          {node.checked === true ? "[x] " : node.checked === false ? "[ ] " : null}
          {node.children.map((c, i) =>
            // Lists keep white space, so a tight item's blank text beside a
            // block (what is left of skipped HTML) would show as an empty line.
            c.type === "paragraph" && node.spread === false && node.children.length > 1 && nodeText(c).trim() === "" ? null : c.type === "paragraph" && node.spread === false ? (
              <Children key={i} node={c} depth={depth + 1} />
            ) : (
              <MdNode key={i} node={c} depth={depth + 1} inList />
            ),
          )}
        </li>
      );
    case "inlineCode": {
      const path = projectPathOf(node.value);
      if (path && canOpenInEditor())
        return (
          <FileLink path={path.path} line={path.line} code>
            {node.value}
          </FileLink>
        );
      return <code className="zb-md-code">{node.value}</code>;
    }
    case "code":
      return <CodeBlock code={node.value} lang={node.lang ?? null} meta={node.meta ?? null} />;
    case "image":
    case "imageReference":
      return node.alt ? node.alt : null;
    case "link":
      return (
        <MarkdownLink url={node.url} text={nodeText(node)}>
          <Children node={node} depth={depth} />
        </MarkdownLink>
      );
    case "linkReference":
      return <Children node={node} depth={depth} />;
    case "table":
      if (inTable) return nodeText(node);
      return <TableRows rows={node.children} depth={depth} />;
    case "definition":
    case "footnoteDefinition":
      return null;
    default:
      return "children" in node ? <Children node={node} depth={depth} /> : "value" in node ? String(node.value) : null;
  }
}

function MarkdownTree({ root }: { root: Root }) {
  return <Children node={root} depth={0} />;
}

export function DesktopLocalMarkdown({ markdown, className }: { markdown: string; className?: string }) {
  const root = useMemo(() => parseDesktopMarkdown(markdown), [markdown]);
  // Drawn again when files become openable (or stop being).
  useOpenFileVersion();
  return (
    <div className={className ? `zb-md ${className}` : "zb-md"}>
      <MarkdownTree root={root} />
    </div>
  );
}

// `files` only tells the memo that the file links read otherwise now.
const MarkdownBlock = memo(function MarkdownBlock({ text }: { text: string; files: number }) {
  const root = useMemo(() => parseDesktopMarkdown(text), [text]);
  return <MarkdownTree root={root} />;
});

// A growing reply: each block parses and renders by itself.
export function DesktopLocalStreamingMarkdown({ markdown, className }: { markdown: string; className?: string }) {
  const blocks = useMemo(() => splitMarkdownBlocks(markdown), [markdown]);
  const files = useOpenFileVersion();
  return (
    <div className={className ? `zb-md ${className}` : "zb-md"}>
      {blocks.map((b, i) => (
        <MarkdownBlock key={i} text={b} files={files} />
      ))}
    </div>
  );
}
