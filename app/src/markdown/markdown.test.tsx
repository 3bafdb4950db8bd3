import { describe, expect, test } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { desktopMarkdownDestinationLabel, desktopMarkdownOpensLink, godotStorePluginOf, projectPathOf, projectFilePath, safeDesktopMarkdownUrl } from "./links";
import { highlightCode, type Token } from "./highlight";
import { splitMarkdownBlocks } from "./blocks";
import { DesktopLocalMarkdown, DesktopLocalMarkdownLinkContext } from "./DesktopLocalMarkdown";

describe("link rule", () => {
  test.each([
    ["file:///c:/notes.txt", ""],
    ["  DATA:text/plain,x", ""],
    ["javascript:alert(1)", ""],
    ["java\tscript:alert(1)", ""],
    ["mailto:a@b.c", "mailto:a@b.c"],
    ["docs/page", "docs/page"],
    ["//host/x", "//host/x"],
    ["HTTPS://x.org/a", "HTTPS://x.org/a"],
    ["a/b:c", "a/b:c"],
    [" \u0000 ", null],
  ])("%j -> %j", (raw, want) => {
    expect(safeDesktopMarkdownUrl(raw)).toBe(want);
  });

  test("destinations, openers and the store", () => {
    expect(desktopMarkdownDestinationLabel("https://x.org/a?q=1#f")).toBe("x.org/a?q=1#f");
    expect(desktopMarkdownDestinationLabel("docs/page")).toBe("docs/page");
    expect(desktopMarkdownOpensLink("https://x.org/a")).toBe(true);
    expect(desktopMarkdownOpensLink("https://u:p@x.org/a")).toBe(false);
    expect(desktopMarkdownOpensLink("http://x.org/a")).toBe(false);
    expect(desktopMarkdownOpensLink("mailto:a@b.c")).toBe(false);
    expect(godotStorePluginOf("https://store-beta.godotengine.org/asset/me/cool-tool_x/", "")).toBe("cool tool x");
    expect(godotStorePluginOf("https://store-beta.godotengine.org/asset/me/cool/", "Cool Tool")).toBe("Cool Tool");
    expect(godotStorePluginOf("https://store-beta.godotengine.org/other/me/cool", "x")).toBeNull();
  });

  test.each([
    ["res://scenes/main.tscn:12).", { path: "res://scenes/main.tscn", line: 12 }],
    ["res://a.gd", { path: "res://a.gd", line: null }],
    ["res://a.gd,", { path: "res://a.gd", line: null }],
    ["res://../x.gd", null],
    ["res://a b.gd", null],
    ["res://a.gd:0", null],
    ["user://a.gd", null],
  ])("project path %j", (text, want) => {
    expect(projectPathOf(text)).toEqual(want);
  });

  test("full paths keep the folder's separator", () => {
    expect(projectFilePath("/home/me/game/", "res://scenes//main.tscn")).toBe("/home/me/game/scenes/main.tscn");
    expect(projectFilePath("C:\\games\\g\\", "res://a/b.gd")).toBe("C:\\games\\g\\a\\b.gd");
  });
});

const kinds = (tokens: Token[]) => tokens.filter((t) => t.kind !== null).map((t) => [t.text, t.kind]);

describe("highlighting", () => {
  test("GDScript", () => {
    expect(kinds(highlightCode("@onready var speed := 10.5 # fast", "gdscript"))).toEqual([
      ["@onready", "annotation"],
      ["var", "keyword"],
      [":=", "symbol"],
      ["10.5", "number"],
      ["# fast", "comment"],
    ]);
    expect(kinds(highlightCode("func _ready():", "gd"))).toContainEqual(["_ready", "function"]);
    expect(kinds(highlightCode("Vector2(1, 2)", "gd"))).toContainEqual(["Vector2", "type"]);
    expect(kinds(highlightCode("foo.bar(1)", "gd"))).toContainEqual(["bar", "call"]);
    expect(kinds(highlightCode("a.b", "gd"))).toContainEqual(["b", "member"]);
    expect(kinds(highlightCode('x = "a\\"b"', "gd"))).toContainEqual(['"a\\"b"', "string"]);
  });

  test("C#", () => {
    const t = kinds(highlightCode('[Export] public int Speed = 0x1F; // c\nif (a) return $"x";', "cs"));
    expect(t).toContainEqual(["[Export]", "annotation"]);
    expect(t).toContainEqual(["public", "keyword"]);
    expect(t).toContainEqual(["0x1F", "number"]);
    expect(t).toContainEqual(["// c", "comment"]);
    expect(t).toContainEqual(["if", "control"]);
    expect(t).toContainEqual(["return", "control"]);
    expect(t).toContainEqual(['$"x"', "string"]);
    // C# has no Pascal-case types.
    expect(kinds(highlightCode("Vector2 v;", "cs"))).not.toContainEqual(["Vector2", "type"]);
  });

  test.each([
    ["gd", 'x = """a\n"b"\n"""', ['"""a\n"b"\n"""', "string"]],
    ["gd", "x = '''q'''", ["'''q'''", "string"]],
    ["gd", 'n = &"name"', ['&"name"', "string"]],
    ["gd", 'p = ^"a/b"', ['^"a/b"', "string"]],
    ["gd", "n = 1_000_000", ["1_000_000", "number"]],
    ["gd", "n = 0xFF_AA", ["0xFF_AA", "number"]],
    ["gd", "n = 0b1010", ["0b1010", "number"]],
    ["gd", "n = 1.5e-3", ["1.5e-3", "number"]],
    ["gd", "var h: HTTPRequest", ["HTTPRequest", "type"]],
    ["gd", "float(x)", ["float", "type"]],
    ["gd", "elif x", ["elif", "control"]],
    ["gd", "spawn  \t(1)", ["spawn", "call"]],
    ["gd", "var f = func(x): return x", ["func", "keyword"]],
    ["cs", "char c = 'x';", ["'x'", "string"]],
    ["cs", '[Export(PropertyHint.Range, "0,10")] int a;', ['[Export(PropertyHint.Range, "0,10")]', "annotation"]],
    ["cs", 'var s = @"a\n""b";', ['@"a\n""b"', "string"]],
    ["cs", 'var s = $@"{x}";', ['$@"{x}"', "string"]],
    ["cs", "float f = 1_000.5f;", ["1_000.5f", "number"]],
    ["cs", "long l = 0xFFL;", ["0xFFL", "number"]],
    ["cs", "foreach (var x in xs) yield return x;", ["foreach", "control"]],
    ["cs", "Spawn();", ["Spawn", "call"]],
  ])("%s: %j", (lang, code, token) => {
    expect(kinds(highlightCode(code, lang))).toContainEqual(token);
  });

  test("a function name follows its keyword, and a call looks 64 characters ahead", () => {
    expect(kinds(highlightCode("var f = func(x): return x", "gd"))).not.toContainEqual(["x", "function"]);
    expect(kinds(highlightCode(`go${" ".repeat(70)}(1)`, "gd"))).not.toContainEqual(["go", "call"]);
    // An unclosed string ends at its line; the next line is code again.
    expect(kinds(highlightCode('var s = "open\nif (a) return;', "cs"))).toContainEqual(["if", "control"]);
  });

  test("diffs and plain", () => {
    expect(highlightCode("@@ -1 +1 @@\n+a\n-b\n\n+++ x", "diff").map((t) => t.kind)).toEqual(["hunk", "added", "removed", "context", "context"]);
    expect(highlightCode("@@\n\nx", "patch")[1].text).toBe(" \n");
    expect(highlightCode("x = 1", "python")).toEqual([{ text: "x = 1", kind: null }]);
  });
});

describe("blocks", () => {
  test("a fence with a blank line stays one block", () => {
    expect(splitMarkdownBlocks("a\n\n```gd\nx\n\ny\n```\n\n\nb")).toEqual(["a", "```gd\nx\n\ny\n```", "b"]);
    expect(splitMarkdownBlocks("\n\nx\n~~~\n\n")).toEqual(["x\n~~~\n\n"]);
  });
});

const render = (md: string, opener: ((u: string) => void) | null = null) =>
  renderToStaticMarkup(
    <DesktopLocalMarkdownLinkContext.Provider value={opener}>
      <DesktopLocalMarkdown markdown={md} />
    </DesktopLocalMarkdownLinkContext.Provider>,
  );

describe("rendering", () => {
  test("HTML is dropped and no address becomes an href", () => {
    const html = render('<img src=x onerror=alert(1)>\n\n[a](javascript:alert(1)) [b](https://x.org/p) <b>bold</b> ![alt](https://x.org/i.png)', () => {});
    expect(html).not.toMatch(/<img|<b>|href=|onerror/);
    expect(html).toContain("a</p>".slice(0, 1));
    expect(html).toContain('title="x.org/p"');
    expect(html).toContain("b\u2197");
    expect(html).toContain("alt");
  });

  test("tables, tasks and long code", () => {
    const code = Array.from({ length: 20 }, (_, i) => `var v${i} = ${i}`).join("\n");
    const html = render(`| a | b |\n|---|---|\n| x | 1,204 ms |\n\n- [x] done\n- [ ] not\n\n\`\`\`gdscript player.gd\n${code}\n\`\`\``);
    expect(html).toContain('<td class="zb-md-num">1,204 ms</td>');
    expect(html).toContain("[x] done");
    expect(html).toContain("[ ] not");
    expect(html).toContain("player.gd");
    expect(html).toContain("Show all 20 lines");
    expect(html).not.toContain("var v19");
  });

  test("lists keep their start, nested bullets are marked, blank text beside a block goes", () => {
    const html = render("3. three\n4. four\n\n- top\n  - inner\n- <b> </b>\n  - kept");
    expect(html).toContain('<ol start="3">');
    expect(html).toContain('<ul class="zb-md-sublist"><li>inner</li></ul>');
    expect(html).toMatch(/<li><ul class="zb-md-sublist"><li>kept<\/li><\/ul><\/li>/);
  });

  test("a fence's file name is its first word that reads as one", () => {
    const html = render("```gdscript title player/move.gd:12 more\nvar a\n```\n\n```output\nres://a.gd:3 x\n```");
    expect(html).toContain('<span class="zb-md-filename">player/move.gd:12</span>');
    expect(html).toContain("<span>gdscript</span>");
    expect(html).toContain("<span>Output</span>");
    // Without a way to open files, output paths stay text.
    expect(html).not.toContain('role="link"');
  });

  test("a reply nested thousands deep renders", () => {
    const deep = ">".repeat(5000) + " x\n\n" + "- ".repeat(3000) + "y";
    const html = render(deep);
    expect(html).toContain(" x");
    expect(render(">".repeat(200) + " z")).toContain("z</blockquote>");
    expect(html).toContain("y");
  });
});

describe("file links", () => {
  test("a reply drawn before the project's folder and editor were known links its paths once they are", async () => {
    const { act } = await import("react");
    const { createRoot } = await import("react-dom/client");
    const { DesktopLocalStreamingMarkdown } = await import("./DesktopLocalMarkdown");
    const { setOpenFileEditor, setOpenFileProject } = await import("./openInEditor");
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
    const host = document.createElement("div");
    const root = createRoot(host);
    await act(async () => root.render(<DesktopLocalStreamingMarkdown markdown={"See `res://player.gd:4`.\n\nMore."} />));
    expect(host.querySelector('[role="link"]')).toBeNull();
    const opened: [string, number | null][] = [];
    await act(async () => {
      setOpenFileProject("/home/me/game");
      setOpenFileEditor({ name: "VS Code", open: async (full, line) => void opened.push([full, line]) });
    });
    const link = host.querySelector('[role="link"]') as HTMLElement;
    expect(link.title).toBe("Open in VS Code (line 4)");
    await act(async () => link.click());
    expect(opened).toEqual([["/home/me/game/player.gd", 4]]);
    await act(async () => {
      setOpenFileProject(null);
      setOpenFileEditor(null);
    });
    expect(host.querySelector('[role="link"]')).toBeNull();
    root.unmount();
  });
});
