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
import { readFileSync, readSync, writeFileSync, writeSync, mkdirSync, renameSync, existsSync } from "node:fs";
import { join, dirname } from "node:path";
import { spawn } from "node:child_process";
import process from "node:process";

const args = process.argv.slice(2);
// The cell a synchronous sleep waits on (sleepMs); set before any turn plays.
const sleeper = new Int32Array(new SharedArrayBuffer(4));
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

// Synchronous writes straight to the descriptors: a turn's output must come
// out in the order the scenario gives it, interleaved with sleeps, and
// process.stdout would turn the pipe non-blocking.
function writeAll(fd, data) {
  const buffer = typeof data === "string" ? Buffer.from(data, "utf8") : data;
  let offset = 0;
  while (offset < buffer.length) {
    try {
      offset += writeSync(fd, buffer, offset, buffer.length - offset);
    } catch (error) {
      if (error.code === "EAGAIN") { sleepMs(1); continue; }
      throw error;
    }
  }
}

function sleepMs(ms) {
  Atomics.wait(sleeper, 0, 0, Math.max(0, Number(ms) || 0));
}

// Behaviour before the request, from <support>/fake-coordinator/startup.json
// (the support folder is HOME's parent): {"exit": n} ends at once without
// reading; {"neverRead": true} never reads and hangs (or stays "holdMs").
function startupBehaviour() {
  const home = env.HOME;
  if (!home) return {};
  try {
    return JSON.parse(readFileSync(join(dirname(home), "fake-coordinator", "startup.json"), "utf8"));
  } catch {
    return {};
  }
}

// Standard input to its end. Node may find the pipe non-blocking, so a read
// that would block waits a moment and tries again instead of failing.
function readInputToEnd() {
  const chunks = [];
  const buffer = Buffer.alloc(65536);
  for (;;) {
    let n;
    try {
      n = readSync(0, buffer, 0, buffer.length, null);
    } catch (error) {
      if (error.code === "EAGAIN") { sleepMs(5); continue; }
      if (error.code === "EOF") break;
      throw error;
    }
    if (n === 0) break;
    chunks.push(Buffer.from(buffer.subarray(0, n)));
  }
  return Buffer.concat(chunks).toString("utf8");
}

function playTurn() {
  const startup = startupBehaviour();
  if (typeof startup.stderr === "string") writeAll(2, startup.stderr);
  if (Number.isInteger(startup.exit)) process.exit(startup.exit);
  if (startup.neverRead) {
    const until = startup.holdMs ? Date.now() + Number(startup.holdMs) : Infinity;
    while (Date.now() < until) sleepMs(Math.min(1000, until - Date.now()));
    process.exit(0);
  }

  const requestText = readInputToEnd();
  let request;
  try {
    request = JSON.parse(requestText);
  } catch {
    writeAll(2, "coordinator stand-in: the request is not JSON\n");
    writeAll(2, failureLine({ code: "local_director_unavailable", lifecycleDisposition: "preserve",
      diagnosticCode: "request_unreadable", phase: "validating_input" }) + "\n");
    process.exitCode = 1;
    return;
  }
  const chatId = String(request.chatId ?? "");
  const operationId = String(request.operationId ?? "");
  const support = typeof request.appSupportRootPath === "string" ? request.appSupportRootPath : null;
  const fakeRoot = support ? join(support, "fake-coordinator") : null;
  const run = fakeRoot ? join(fakeRoot, "runs", isIdentity(operationId) ? operationId : "unnamed") : null;

  if (run) {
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
      writeAll(2, `coordinator stand-in: scenario ${marker[1]}: ${error.message}\n`);
      writeAll(2, failureLine({ code: "local_director_unavailable", lifecycleDisposition: "preserve",
        diagnosticCode: "fake_scenario_missing", phase: "validating_input" }) + "\n");
      process.exitCode = 1;
      return;
    }
  }

  const turn = { chatId, operationId, support, run, seq: 0, reply: "" };
  if (Array.isArray(scenario.steps)) {
    for (const step of scenario.steps) playStep(turn, step);
    return;
  }
  playFixed(turn, scenario);
}

function envelopeLine(turn, item) {
  turn.seq += 1;
  const envelope = { v: 1, chatId: turn.chatId, operationId: turn.operationId, seq: turn.seq, ...item };
  if (envelope.t === "delta" && typeof envelope.text === "string") turn.reply += envelope.text;
  if (envelope.t === "result" && envelope.result === undefined) {
    envelope.result = { ok: true, threadId: "fake-thread-1", assistantText: turn.reply || "Done.",
      processProof: { reapedPids: [], ownedPids: [] } };
  }
  return JSON.stringify(envelope) + "\n";
}

function writeLiveState(turn, state) {
  if (!turn.support || !isIdentity(turn.operationId)) return;
  const folder = join(turn.support, "director-turn-live-v1");
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  writeWhole(join(folder, `${turn.operationId}.json`), JSON.stringify({ atMs: Date.now(), silence: {}, ...state }));
}

// The older form: every envelope, then the raw text, then standard error.
function playFixed(turn, scenario) {
  if (scenario.liveState) writeLiveState(turn, scenario.liveState);
  let out = "";
  let wroteResult = false;
  for (const item of scenario.envelopes ?? []) {
    if (item.t === "result") wroteResult = true;
    out += envelopeLine(turn, item);
  }
  if (typeof scenario.stdoutText === "string") out += scenario.stdoutText;
  let err = (scenario.stderrLines ?? []).map((line) => `${line}\n`).join("");
  if (scenario.failure) err += failureLine(scenario.failure) + "\n";
  if (out) writeAll(1, out);
  if (typeof scenario.stdoutBase64 === "string") writeAll(1, Buffer.from(scenario.stdoutBase64, "base64"));
  if (err) writeAll(2, err);
  if (wroteResult && scenario.failure) writeAll(2, "coordinator stand-in: a scenario gave both a result and a failure\n");
  process.exitCode = scenario.exit ?? (scenario.failure ? 1 : 0);
  if (scenario.holdMs) sleepMs(scenario.holdMs);
}

// One step of a scenario's "steps" (PROTOCOL.md lists them).
function playStep(turn, step) {
  if (step.envelope) return writeAll(1, envelopeLine(turn, step.envelope));
  if (typeof step.stdout === "string") return writeAll(1, step.stdout);
  if (typeof step.stdoutBase64 === "string") return writeAll(1, Buffer.from(step.stdoutBase64, "base64"));
  if (typeof step.stderr === "string") return writeAll(2, step.stderr);
  if (step.failure) return writeAll(2, failureLine(step.failure) + "\n");
  if (step.sleepMs !== undefined) return sleepMs(step.sleepMs);
  if (step.liveState) return writeLiveState(turn, step.liveState);
  if (step.diagnostics) {
    if (!turn.support || !isIdentity(turn.operationId)) return;
    const folder = join(turn.support, "director-turn-diagnostics-v1");
    mkdirSync(folder, { recursive: true, mode: 0o700 });
    return writeWhole(join(folder, `${turn.operationId}.json`), JSON.stringify(step.diagnostics));
  }
  if (step.waitAsk !== undefined) {
    // The answer is a file the test writes: <run>/answers/<requestId>.json.
    const path = join(turn.run ?? "/nonexistent", "answers", `${step.waitAsk}.json`);
    const until = Date.now() + Number(step.timeoutMs ?? 10000);
    while (!existsSync(path) && Date.now() < until) sleepMs(10);
    return;
  }
  if (step.grandchild) {
    const code = (step.grandchild.ignoreTerm ? "process.on('SIGTERM', () => {});" : "") +
      "setInterval(() => {}, 1000);";
    const child = spawn(process.execPath, ["-e", code], { stdio: "ignore" });
    child.unref();
    if (turn.run) writeFileSync(join(turn.run, "grandchild.json"), JSON.stringify({ pid: child.pid }));
    // Its TERM handler must be in place before anyone signals the group.
    if (step.grandchild.ignoreTerm) sleepMs(step.grandchild.settleMs ?? 300);
    return;
  }
  if (step.ignoreTerm) {
    process.on("SIGTERM", () => {});
    return;
  }
  if (step.flood && step.flood.envelopes) {
    // Good envelopes, one reply message each, until the bytes are out.
    let left = Number(step.flood.bytes ?? 0);
    const text = "f".repeat(16000);
    for (let m = 0; left > 0; m += 1) {
      const line = envelopeLine(turn, { t: "delta", text, m });
      writeAll(1, line);
      left -= line.length;
    }
    return;
  }
  if (step.flood) {
    const fd = step.flood.stream === "stderr" ? 2 : 1;
    const block = Buffer.alloc(65536, step.flood.stream === "stderr" ? "e" : "{");
    let left = Number(step.flood.bytes ?? 0);
    while (left > 0) {
      const piece = Math.min(left, block.length);
      writeAll(fd, block.subarray(0, piece));
      left -= piece;
    }
    return;
  }
  if (step.longLine !== undefined) {
    writeAll(1, Buffer.alloc(Number(step.longLine), "x"));
    return writeAll(1, "\n");
  }
  if (step.exit !== undefined) process.exit(Number(step.exit));
  if (step.signal) {
    process.kill(process.pid, step.signal);
    sleepMs(5000);
    return;
  }
  if (step.hang) {
    for (;;) sleepMs(1000);
  }
}
function defaultScenario(message) {
  return {
    envelopes: [
      { t: "delta", text: `Stand-in reply to: ${message.slice(0, 200)}` },
      { t: "result" },
    ],
  };
}
