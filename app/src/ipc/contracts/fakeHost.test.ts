// @vitest-environment node
// The fake web host's tables answer what the page's validators accept, so
// the page tests run against answers of the program's shape.
import { expect, test } from "vitest";
import { signedOutStart } from "../../../../tests/fakes/web-host/scenarios.mjs";
import { readGuestSession, readIdentity, readSessionState, readAccountStatus } from "./account";
import { normalizeAppSnapshot } from "./snapshot";
import { readUpdateRequirement, readUpdateStatus } from "./update";
import { readFolderCheck, readProjectCard } from "./projects";

const readers: Record<string, (v: unknown) => unknown> = {
  verify_account_session_state: readSessionState,
  verify_account_session: readAccountStatus,
  account_identity: readIdentity,
  start_guest_session: readGuestSession,
  app_snapshot: normalizeAppSnapshot,
  local_update_status: (v) => readUpdateStatus(v),
  check_local_update: (v) => readUpdateStatus(v),
  update_requirement: readUpdateRequirement,
  read_project_card: readProjectCard,
  scan_folder: readFolderCheck,
};

test("every value of the start table passes its validator", () => {
  const table = signedOutStart();
  for (const [cmd, read] of Object.entries(readers)) {
    const answers = ([] as unknown[]).concat(table[cmd]);
    expect(answers.length, cmd).toBeGreaterThan(0);
    for (const a of answers) {
      if (a && typeof a === "object" && "value" in a) expect(() => read((a).value), cmd).not.toThrow();
    }
  }
});
