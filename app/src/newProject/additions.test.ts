// @vitest-environment node
import { expect, test } from "vitest";
import { additionsStep, readOnlyLine } from "./additions";
import { readProjectAdditions } from "../ipc/contracts/projects";

const answer = (fields: Record<string, unknown>) => readProjectAdditions({ needsConsent: true, projectName: "Star", additions: [], engine: { editorTools: true, playRuntime: true, missing: false }, ...fields });

test.each([
  ["consent needed", answer({}), { do: "ask", play: false }],
  ["no consent needed", answer({ needsConsent: false }), { do: "editor" }],
  ["no engine facts", answer({ engine: null }), { do: "ask", play: false }],
  ["engine missing", answer({ engine: { missing: true } }), { do: "window" }],
  ["no editor tools, play runtime, consent", answer({ engine: { editorTools: false, playRuntime: true } }), { do: "ask", play: true }],
  ["no editor tools, no consent", answer({ needsConsent: false, engine: { editorTools: false, playRuntime: true } }), { do: "godot" }],
  ["no editor tools, no play runtime", answer({ engine: { editorTools: false, playRuntime: false } }), { do: "godot" }],
] as const)("%s", (_name, a, step) => {
  expect(additionsStep(a)).toEqual(step);
});

test.each([
  [[{ path: "addons/zembrook/", readOnly: false }], null],
  [[{ path: "project.godot", readOnly: true }], "Project.godot is read-only; Zembrook will make it writable."],
  [[{ path: "addons/zembrook/", readOnly: true }], "Files in addons/zembrook is read-only; Zembrook will make it writable."],
  [
    [
      { path: "project.godot", readOnly: true },
      { path: "addons/zembrook/", readOnly: true },
      { path: "export_presets.cfg", readOnly: false },
      { path: ".zembrook/", readOnly: true },
    ],
    "Project.godot, files in addons/zembrook and files in .zembrook are read-only; Zembrook will make them writable.",
  ],
])("read-only line %#", (list, line) => {
  expect(readOnlyLine(list)).toBe(line);
});

test("wrong shapes fail the step", () => {
  for (const bad of [null, { needsConsent: "yes" }, { needsConsent: true, additions: "all" }, { needsConsent: true, additions: [{ path: "" }] }, { needsConsent: true, engine: "4.3" }])
    expect(() => readProjectAdditions(bad)).toThrow("project_additions_contract_invalid");
  expect(readProjectAdditions({ needsConsent: false, projectName: "  " })).toEqual({ needsConsent: false, projectName: null, additions: [], engine: null, openInGodot: false });
});
