// Stand-in for the coordinator bundle, which this machine does not have.
// The program runs it with the pinned node exactly as it runs the real
// coordinator. It answers the utility modes the early command-line modes use
// and, started with no argument of its own, plays a director turn by the
// line protocol that PROTOCOL.md (beside this file in the source tree)
// fixes: the request on standard input, envelopes on standard output, free
// text and the failure line on standard error, the live state file.
//
// For the early-mode tests (never set in a turn, whose environment is
// cleared):
//   ZEMBROOK_FAKE_COORDINATOR_RECORD  a folder: the run's arguments (args.json),
//                                     environment (env.json) and standard input
//                                     (stdin.txt) are written there
//   ZEMBROOK_FAKE_COORDINATOR_STDOUT  printed on standard output instead of the
//                                     mode's usual answer
//   ZEMBROOK_FAKE_COORDINATOR_STDERR  printed on standard error
//   ZEMBROOK_FAKE_COORDINATOR_EXIT    the exit status
import { readFileSync, writeFileSync, mkdirSync, renameSync } from "node:fs";
import { join } from "node:path";
import process from "node:process";

const args = process.argv.slice(2);
const env = process.env;

const record = env.ZEMBROOK_FAKE_COORDINATOR_RECORD;
if (record) {
  mkdirSync(record, { recursive: true });
  writeFileSync(join(record, "args.json"), JSON.stringify(args));
  writeFileSync(join(record, "env.json"), JSON.stringify(env));
  // Read only when recording: an interactive terminal would block here.
  let input = "";
  try {
    input = readFileSync(0, "utf8");
  } catch {
    input = "";
  }
  writeFileSync(join(record, "stdin.txt"), input);
}

const overridden = ["RECORD", "STDOUT", "STDERR", "EXIT"].some(
  (name) => env[`ZEMBROOK_FAKE_COORDINATOR_${name}`] !== undefined,
);

if (args.length === 0 && !overridden) {
  playTurn();
} else {
  let out = "";
  let err = "";
  let status = 0;
  switch (args[0]) {
    case "--remove-agent-connection":
      out = JSON.stringify({ ok: true, home: args[1] ?? null, agentKit: args[2] ?? null, removed: [] }) + "\n";
      break;
    case "--external-stage-mcp":
      err = "zembrook coordinator stand-in: the external-stage MCP server is not part of this build\n";
      status = 1;
      break;
    default:
      break;
  }

  if (env.ZEMBROOK_FAKE_COORDINATOR_STDOUT !== undefined) out = env.ZEMBROOK_FAKE_COORDINATOR_STDOUT;
  if (env.ZEMBROOK_FAKE_COORDINATOR_STDERR !== undefined) err = env.ZEMBROOK_FAKE_COORDINATOR_STDERR;
  if (env.ZEMBROOK_FAKE_COORDINATOR_EXIT !== undefined) status = Number(env.ZEMBROOK_FAKE_COORDINATOR_EXIT);

  if (out) process.stdout.write(out);
  if (err) process.stderr.write(err);
  process.exitCode = status;
}

// ---- a director turn (PROTOCOL.md) -----------------------------------------

function isIdentity(text) {
  return typeof text === "string" && /^[A-Za-z0-9.:_-]{1,128}$/.test(text);
}

// Writes a whole file the way the real coordinator must: a temporary sibling
// renamed over the target, so a reader never sees half of it.
function writeWhole(path, text) {
  const temporary = `${path}.${process.pid}.tmp`;
  writeFileSync(temporary, text, { mode: 0o600 });
  renameSync(temporary, path);
}

function failureLine(fields) {
  return JSON.stringify({ event: "local_desktop_director_turn_failed", ...fields });
}

function processGroup() {
  // Field 5 of /proc/self/stat, after the command name in parentheses.
  const stat = readFileSync("/proc/self/stat", "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[2]);
}

function playTurn() {
  let requestText = "";
  try {
    requestText = readFileSync(0, "utf8");
  } catch {
    requestText = "";
  }
  let request;
  try {
    request = JSON.parse(requestText);
  } catch {
    process.stderr.write("coordinator stand-in: the request is not JSON\n");
    process.stderr.write(failureLine({ code: "local_director_unavailable", lifecycleDisposition: "preserve",
      diagnosticCode: "request_unreadable", phase: "validating_input" }) + "\n");
    process.exitCode = 1;
    return;
  }
  const chatId = String(request.chatId ?? "");
  const operationId = String(request.operationId ?? "");
  const support = typeof request.appSupportRootPath === "string" ? request.appSupportRootPath : null;
  const fakeRoot = support ? join(support, "fake-coordinator") : null;

  if (fakeRoot) {
    const run = join(fakeRoot, "runs", isIdentity(operationId) ? operationId : "unnamed");
    mkdirSync(run, { recursive: true, mode: 0o700 });
    writeFileSync(join(run, "request.json"), requestText);
    writeFileSync(join(run, "argv.json"), JSON.stringify(process.argv));
    writeFileSync(join(run, "env.json"), JSON.stringify(env));
    writeFileSync(join(run, "process.json"),
      JSON.stringify({ pid: process.pid, ppid: process.ppid, pgid: processGroup() }));
  }

  const marker = /\[\[fake:([a-z0-9_-]{1,64})\]\]/.exec(String(request.message ?? ""));
  let scenario = defaultScenario(String(request.message ?? ""));
  if (marker) {
    try {
      scenario = JSON.parse(readFileSync(join(fakeRoot ?? "/nonexistent", "scenarios", `${marker[1]}.json`), "utf8"));
    } catch (error) {
      process.stderr.write(`coordinator stand-in: scenario ${marker[1]}: ${error.message}\n`);
      process.stderr.write(failureLine({ code: "local_director_unavailable", lifecycleDisposition: "preserve",
        diagnosticCode: "fake_scenario_missing", phase: "validating_input" }) + "\n");
      process.exitCode = 1;
      return;
    }
  }

  if (scenario.liveState && support && isIdentity(operationId)) {
    const folder = join(support, "director-turn-live-v1");
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    writeWhole(join(folder, `${operationId}.json`),
      JSON.stringify({ atMs: Date.now(), silence: {}, ...scenario.liveState }));
  }

  let out = "";
  let seq = 0;
  let reply = "";
  let wroteResult = false;
  for (const item of scenario.envelopes ?? []) {
    seq += 1;
    const envelope = { v: 1, chatId, operationId, seq, ...item };
    if (envelope.t === "delta" && typeof envelope.text === "string") reply += envelope.text;
    if (envelope.t === "result") {
      wroteResult = true;
      if (envelope.result === undefined) {
        envelope.result = { ok: true, threadId: "fake-thread-1", assistantText: reply || "Done.",
          processProof: { reapedPids: [], ownedPids: [] } };
      }
    }
    out += JSON.stringify(envelope) + "\n";
  }
  if (typeof scenario.stdoutText === "string") out += scenario.stdoutText;

  let err = (scenario.stderrLines ?? []).map((line) => `${line}\n`).join("");
  if (scenario.failure) err += failureLine(scenario.failure) + "\n";

  if (out) process.stdout.write(out);
  if (typeof scenario.stdoutBase64 === "string") process.stdout.write(Buffer.from(scenario.stdoutBase64, "base64"));
  if (err) process.stderr.write(err);
  process.exitCode = scenario.exit ?? (scenario.failure ? 1 : 0);
  if (wroteResult && scenario.failure) process.stderr.write("coordinator stand-in: a scenario gave both a result and a failure\n");
  if (scenario.holdMs) setTimeout(() => {}, Number(scenario.holdMs));
}

function defaultScenario(message) {
  return {
    envelopes: [
      { t: "delta", text: `Stand-in reply to: ${message.slice(0, 200)}` },
      { t: "result" },
    ],
  };
}
