// Stand-in for the coordinator bundle, which this machine does not have.
// The program runs it with the pinned node exactly as it runs the real
// coordinator; it answers the utility modes the early command-line modes use
// and nothing more.
//
// For tests:
//   ZEMBROOK_FAKE_COORDINATOR_RECORD  a folder: the run's arguments (args.json),
//                                     environment (env.json) and standard input
//                                     (stdin.txt) are written there
//   ZEMBROOK_FAKE_COORDINATOR_STDOUT  printed on standard output instead of the
//                                     mode's usual answer
//   ZEMBROOK_FAKE_COORDINATOR_STDERR  printed on standard error
//   ZEMBROOK_FAKE_COORDINATOR_EXIT    the exit status
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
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
