// @vitest-environment node
import { describe, expect, test } from "vitest";
import { addRateSample, deriveUpdateCard, formatUpdateSize, isUnreachableCheckCode, recheckSpacing, secondsLeft, spaceShortfall, timeLeftText } from "./card";
import { readUpdateStatus } from "../ipc/contracts/update";

const status = (fields: Record<string, unknown>) => readUpdateStatus({ phase: "idle", ...fields });

describe("update card", () => {
  test.each([
    [{ phase: "failed", restartRequired: true, targetVersion: "4.0.0" }, "installer", "ready", "Relaunch to update", "v4.0.0"],
    [{ phase: "preparing", preparingStage: "downloading", preparingPercent: 41.6, downloadAttempts: 2 }, "installer", "downloading", "Downloading update", "42% · attempt 2"],
    [{ phase: "preparing", preparingStage: "extracting", preparingPercent: 140 }, "installer", "downloading", "Unpacking update", "100%"],
    [{ phase: "restarting" }, "installer", "downloading", "Restarting to finish", ""],
    [{ phase: "available", targetVersion: "4.0.0", downloadBytes: 52_400_000 }, "installer", "ready", "Update to 4.0.0", "52 MB download. Zembrook restarts and reopens your project."],
    [{ phase: "available", downloadBytes: 0 }, "installer", "ready", "Update Zembrook", "Ready to install. Zembrook restarts and reopens your project."],
    [{ phase: "available", targetVersion: "4" }, "browser", "ready", "Update to 4", "Opens the download in your browser."],
    [{ phase: "available", heldBy: " Godot , Steam" }, "installer", "failed", "Update couldn't install", "Close Godot and try again"],
    [{ phase: "available", errorCode: "update_patch_apply.hash_mismatch" }, "installer", "failed", "Update couldn't install", "Patch failed at apply: hash_mismatch"],
    [{ phase: "failed", errorCode: "update_manifest_fetch_failed.connect_failed.dns" }, "installer", "failed", "No connection", "Check your connection · Try again"],
    [{ phase: "failed", errorCode: "update_manifest_http_500" }, "installer", "failed", "Update check failed", "Update server error · Try again"],
    [{ phase: "failed", errorCode: "update_insufficient_space.needs_3_2gib_has_1_0gib_on_c" }, "installer", "failed", "Not enough disk space", "Free 2.2 GB on C:, then try again"],
    [{ phase: "failed", errorCode: "update_insufficient_space.need_1500mb_have_1000mb" }, "installer", "failed", "Not enough disk space", "Free 0.5 GB, then try again"],
    [{ phase: "failed", errorCode: "update_insufficient_space.needs_1_0gib_has_2_0gib" }, "installer", "failed", "Not enough disk space", "Free 0.1 GB, then try again"],
    [{ phase: "failed", errorCode: "update_insufficient_space" }, "installer", "failed", "Not enough disk space", "Free up space, then try again"],
    [{ phase: "failed", errorCode: "update_package_fetch", downloadAttempts: 1 }, "installer", "failed", "Update couldn't download", "Try again"],
    [{ phase: "failed", errorCode: "update_helper_crash" }, "installer", "failed", "Update couldn't install", "Try again, or install it directly"],
    [{ phase: "failed" }, "installer", "failed", "Update couldn't finish", "Try again, or install it directly"],
  ] as const)("%j (%s)", (fields, mode, state, title, sub) => {
    expect(deriveUpdateCard(status(fields), mode)).toMatchObject({ state, title, sub });
  });

  test.each(["idle", "checking", "authority_unavailable", "something_new"])("no card for %s", (phase) => {
    expect(deriveUpdateCard(status({ phase }), "installer")).toBeNull();
  });

  test("the check cadence shortens only after an unreachable check", () => {
    expect(recheckSpacing(status({ phase: "failed", errorCode: "update_manifest_fetch_failed.connect_failed.dns" }))).toBe(60_000);
    expect(recheckSpacing(status({ phase: "failed", errorCode: "update_manifest_fetch_failed.connect_timeout.proxy" }))).toBe(60_000);
    expect(recheckSpacing(status({ phase: "failed", errorCode: "update_manifest_fetch_failed.http_500" }))).toBe(3_600_000);
    expect(isUnreachableCheckCode("update_manifest_fetch_failed.timeout")).toBe(true);
    expect(isUnreachableCheckCode("update_manifest_fetch_failed.connect_failed.a.b")).toBe(false);
  });

  test("sizes and shortfall", () => {
    expect(formatUpdateSize(1_250_000_000)).toBe("1.3 GB");
    expect(formatUpdateSize(-5)).toBe("0 KB");
    expect(spaceShortfall("x_on_d1")).toEqual({ gb: null, drive: null });
  });

  test("required download time left", () => {
    let s = addRateSample([], { time: 0, bytes: 0 });
    s = addRateSample(s, { time: 1000, bytes: 100 });
    expect(secondsLeft(s, 1000)).toBeNull();
    s = addRateSample(s, { time: 2000, bytes: 200 });
    expect(secondsLeft(s, 1000)).toBeCloseTo(8);
    expect(addRateSample(s, { time: 3000, bytes: 50 })).toEqual([{ time: 3000, bytes: 50 }]);
    expect(addRateSample(s, { time: 11_500, bytes: 300 }).map((x) => x.time)).toEqual([2000, 11_500]);
    expect(timeLeftText(59)).toBe("Less than a minute left");
    expect(timeLeftText(90)).toBe("About 2 min left");
    expect(timeLeftText(5400)).toBe("About 2 hr left");
  });
});
