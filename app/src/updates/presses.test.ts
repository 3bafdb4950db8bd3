// @vitest-environment node
import { describe, expect, test } from "vitest";
import { CommandError } from "../ipc/errors";
import { readUpdateStatus } from "../ipc/contracts/update";
import { checkNotice, handOffNotice, pressMode, updateRefusal } from "./presses";

const refused = (text: string) => new CommandError("install_local_update", text);
const status = (fields: Record<string, unknown>) => readUpdateStatus({ phase: "idle", ...fields });

describe("refusal sentences", () => {
  test.each([
    ["update_nothing_newer", null, true, "No newer version is published yet."],
    ["update_editor_unsaved: res://main.tscn", null, false, "Some scenes can't be saved without you: one never saved, or one whose file changed on disk. Save them in the editor, then press Update again."],
    ["update_editor_unsaved_changed_on_disk", null, false, "Some scenes can't be saved without you: one never saved, or one whose file changed on disk. Save them in the editor, then press Update again."],
    ["update_editor_read_only_open", null, false, "The Godot editor has unsaved changes, so it's still open. Save or discard them in its window, then try again."],
    ["update_editor_unreachable: socket closed", null, false, "Zembrook can't reach the Godot editor to save your work, so nothing was closed. Save your work in the editor and close it, then press Update again."],
    ["update_editor_save_timeout", null, false, "The editor didn't confirm it saved, so nothing was closed. Save your work, then press Update again."],
    // Only a whole name counts: a longer code is another editor refusal.
    ["update_editor_unreachable_later", null, false, "The editor didn't confirm it saved, so nothing was closed. Save your work, then press Update again."],
    ["update_install_failed: helper", { phase: "failed", errorCode: "update_insufficient_space" }, false, "Not enough disk space"],
    ["update_install_failed: helper", { phase: "available" }, false, "The update didn't start. Try again, or download Zembrook from zembrook.com."],
    ["Command install_local_update not found", null, false, "The update didn't start. Try again, or download Zembrook from zembrook.com."],
  ] as const)("%s", (text, fields, info, sentence) => {
    expect(updateRefusal(refused(text), fields ? status(fields) : null)).toEqual({ info, text: sentence });
  });
});

test("the press mode and the hand-off notice follow the system", () => {
  expect([pressMode("linux"), pressMode("mac"), pressMode("windows")]).toEqual(["browser", "installer", "installer"]);
  expect(handOffNotice("linux")).toMatch(/^The download page is open in your browser\. Download the new AppImage/);
  expect(handOffNotice("mac")).toBe("The new version is downloading in your browser. Quit Zembrook, open the file, and drag Zembrook to Applications. Your projects stay.");
  expect(handOffNotice("windows")).toBeNull();
});

describe("check notice", () => {
  test.each([
    [{ phase: "available", targetVersion: "4.0.0", downloadBytes: 0 }, { kind: "info", title: "Update to 4.0.0", message: "Ready to install. Zembrook restarts and reopens your project." }],
    [{ phase: "idle", currentVersion: "3.7.8" }, { kind: "info", title: "", message: "You're on the latest version (3.7.8)." }],
    [{ phase: "authority_unavailable" }, { kind: "info", message: "This build doesn't check for updates." }],
    [{ phase: "failed", errorCode: "update_manifest_fetch_failed.timeout" }, { kind: "error", message: "No connection" }],
    [{ phase: "available", restartRequired: true }, null],
    [{ phase: "preparing" }, null],
  ] as const)("%j", (fields, want) => {
    const n = checkNotice({ status: status(fields) }, "installer");
    if (want === null) expect(n).toBeNull();
    else expect(n).toMatchObject(want);
  });

  test("a failed check names the server and keeps the failure as its reference", () => {
    expect(checkNotice({ error: refused("update_manifest_fetch_failed.connect_failed: dns") }, "browser")).toEqual({
      kind: "error",
      title: "",
      message: "Couldn't reach the update server. Check your connection and try again, or download the latest version from zembrook.com.",
      reference: "update_manifest_fetch_failed.connect_failed: dns",
    });
  });
});
