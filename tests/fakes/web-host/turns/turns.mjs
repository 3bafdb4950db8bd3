// Scripted turns for the page tests: the install script (after the fake
// host and its table) and helpers that build a turn's steps.
import { readFileSync } from "node:fs";
import { fakeHostScript } from "../scenarios.mjs";

const source = readFileSync(new URL("./turnHost.js", import.meta.url), "utf8");

// The fake host, the table, the turn host, then `setup(turns, data)` run
// in the page (its source travels as text, `data` as JSON).
export function turnHostScript(table, setup, data = null) {
  return `${fakeHostScript(table)}\n${source}\n(${setup.toString()})(window.__ZEMBROOK_FAKE_TURNS__, ${JSON.stringify(data)});`;
}

export const action = (callId, tool, status, extra = {}) => ({ callId, tool, status, ...extra });
export const stepMessage = (id, act) => ({ id, role: "assistant", action: act });
export const ask = (requestId, questions) => `ZEMBROOK_ASK:${JSON.stringify({ requestId, questions })}`;
