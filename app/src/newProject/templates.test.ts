// @vitest-environment node
import { describe, expect, test } from "vitest";
import { readTemplateCatalogue, readTemplateProgress, templateRequest } from "../ipc/contracts/templates";
import { CommandError } from "../ipc/errors";
import { authorEmailProblem, heldReason, nextProgress, progressLine, templateFailure, templatesOfKind, validEmail, type HeldFacts } from "./templates";

const SHA = "a".repeat(64);
const entry = (over: object = {}) => ({ id: "racer", name: "Racer", version: "3", sha256: SHA, archivePath: "v1/templates/racer-3.zip", worldKind: "3d", ...over });

describe("the catalogue", () => {
  test.each([
    ["not an object", null],
    ["no list", { items: [] }],
    ["a list of another name", { templates: "racer" }],
  ])("%s is a contract failure", (_n, v) => {
    expect(() => readTemplateCatalogue(v)).toThrow("templates_list_contract_invalid");
  });

  test.each([
    ["an id with a capital", { id: "Racer" }],
    ["a version with a full stop", { version: "1.2" }],
    ["an upper-case digest", { sha256: "A".repeat(64) }],
    ["a short digest", { sha256: "ab" }],
    ["another kind", { worldKind: "2D" }],
    ["no name", { name: "  " }],
    ["no archive", { archivePath: "" }],
  ])("an entry with %s is left out", (_n, over) => {
    expect(readTemplateCatalogue({ templates: [entry(over), entry({ id: "keep" })] }).map((t) => t.id)).toEqual(["keep"]);
  });

  test("extras are read when usable, a repeated id once, and the request has exactly six members", () => {
    const [t, u] = readTemplateCatalogue({ templates: [entry({ sizeBytes: 1536, godotVersion: "4.4", language: "GDScript", extra: 1 }), entry({ sizeBytes: -1 }), entry({ id: "farm", worldKind: "2d", sizeBytes: "big" })] });
    expect(t).toMatchObject({ sizeBytes: 1536, godotVersion: "4.4", language: "GDScript" });
    expect(u).toMatchObject({ id: "farm", sizeBytes: null, godotVersion: null });
    expect(templateRequest(t)).toEqual({ id: "racer", name: "Racer", version: "3", sha256: SHA, archivePath: "v1/templates/racer-3.zip", worldKind: "3d" });
    expect(templatesOfKind([t, u], "2d").map((x) => x.id)).toEqual(["farm"]);
    expect(templatesOfKind([t, u], null)).toHaveLength(2);
  });
});

describe("download progress", () => {
  const ev = (step: string, received: number, total: number | null, id = "racer") => readTemplateProgress({ id, step, received, total });
  test.each([
    [ev("download", 1024, 4096), "Downloading 1 KB of 4 KB"],
    [ev("download", 1536, null), "Downloading 1.5 KB"],
    [ev("unpack", 4096, 4096), "Extracting 4 KB of 4 KB"],
    [ev("import", 0, null), "Importing"],
  ])("%o says %s", (p, line) => {
    expect(progressLine(p!)).toBe(line);
  });

  test("steps only move forward; other templates and other shapes change nothing", () => {
    let p = nextProgress(null, "racer", ev("unpack", 10, 10));
    p = nextProgress(p, "racer", ev("download", 5, 10));
    expect(p?.step).toBe("unpack");
    p = nextProgress(p, "racer", ev("import", 0, null, "farm"));
    expect(p?.step).toBe("unpack");
    expect(nextProgress(p, "racer", readTemplateProgress({ id: "racer", step: "import", received: -1 }))).toBe(p);
    expect(nextProgress(p, "racer", ev("import", 0, null))?.step).toBe("import");
  });
});

test.each([
  ["template_cancelled: The download was cancelled.", "Download canceled."],
  ["template_download_corrupt: The template did not download intact. Try again.", "The template did not download intact. Try again."],
  ["template_invalid", "Try again."],
  ["Command template_create_project_chat not found", "Try again."],
])("a template failure %s says %s", (text, line) => {
  expect(templateFailure(new CommandError("template_create_project_chat", text))).toBe(line);
});

test.each([
  ["me@example.com", true],
  [" me@example.com ", true],
  ["me@example", false],
  ["me @example.com", false],
  ["@example.com", false],
  ["me@@example.com", false],
])("e-mail %j valid: %s", (email, ok) => {
  expect(validEmail(email)).toBe(ok);
});

describe("why Create is held", () => {
  const ready: HeldFacts = { nameProblem: null, hasLocation: true, fromTemplate: true, templateChosen: true, templatesLoading: false, authorNeeded: true, author: { name: "Ada", email: "ada@example.com" }, tooLong: false };
  test.each([
    [{ nameProblem: "Enter a project name.", hasLocation: false }, "Enter a project name."],
    [{ hasLocation: false, templateChosen: false }, "Choose a folder for the project."],
    [{ templateChosen: false, templatesLoading: true }, "Choose a template first."],
    [{ templatesLoading: true, author: { name: "", email: "" } }, "Reading the templates…"],
    [{ author: { name: "Ada", email: "ada@" }, tooLong: true }, "Enter your name and email for Git, or turn off Initialize Git repository."],
    [{ tooLong: true }, "Too long to send as a first message. Shorten it, or attach it as a file once the project is open."],
    [{ fromTemplate: false, templateChosen: false, authorNeeded: false, author: { name: "", email: "" } }, null],
    [{}, null],
  ])("%o → %s", (over, reason) => {
    expect(heldReason({ ...ready, ...over })).toBe(reason);
  });

  test("the e-mail line shows only for a typed, invalid address", () => {
    expect(authorEmailProblem({ name: "", email: "" })).toBeNull();
    expect(authorEmailProblem({ name: "", email: "ada" })).toBe("Enter an email address.");
    expect(authorEmailProblem({ name: "", email: "ada@example.com" })).toBeNull();
  });
});
