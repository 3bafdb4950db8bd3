// @vitest-environment node
import { expect, test } from "vitest";
import { downloadLine, nextFetchPoll, nextSamples, requiredFailure, workingLine } from "./required";
import { readRequiredFetch, readUpdateStatus } from "../ipc/contracts/update";
import { CommandError } from "../ipc/errors";

const fetch = (state: string, fetchedBytes: number | null, totalBytes: number | null) => readRequiredFetch({ state, fetchedBytes, totalBytes, reason: null });

test.each([
  [fetch("fetching", 1, 10), 1000],
  [fetch("held", 1, 10), 5000],
  [fetch("unavailable", null, null), 5000],
  [null, 5000],
  [fetch("ready", 10, 10), null],
])("next poll after %o is %s", (f, ms) => {
  expect(nextFetchPoll(f)).toBe(ms);
});

test("the download line follows the fetch, with time left once the rate is known", () => {
  const MB = 1e6;
  let samples = nextSamples([], fetch("fetching", 10 * MB, 100 * MB), 0);
  expect(downloadLine(fetch("fetching", 10 * MB, 100 * MB), samples)).toEqual({ text: "Downloading… 10 MB of 100 MB", progress: { value: 10 * MB, max: 100 * MB } });
  samples = nextSamples(samples, fetch("fetching", 20 * MB, 100 * MB), 2000);
  // 5 MB/s, 80 MB to go: 16 s.
  expect(downloadLine(fetch("fetching", 20 * MB, 100 * MB), samples)?.text).toBe("Downloading… 20 MB of 100 MB · Less than a minute left");
  expect(nextSamples(samples, fetch("held", 20 * MB, 100 * MB), 3000)).toEqual([]);
  expect(downloadLine(fetch("held", 40 * MB, 100 * MB), [])?.text).toBe("60 MB download. Zembrook restarts and reopens your project.");
  expect(downloadLine(fetch("ready", 1, 1), [])?.text).toBe("Ready to install. Zembrook restarts and reopens your project.");
  expect(downloadLine(fetch("unavailable", null, null), [])).toBeNull();
});

test("failure lines: nothing newer, a failed card (detail only for space), else the error text", () => {
  const failed = (errorCode: string) => readUpdateStatus({ phase: "failed", errorCode });
  expect(requiredFailure("nothing_newer", null)).toEqual({ line: "No newer version is published yet.", detail: null });
  expect(requiredFailure({ error: new CommandError("x", "update_insufficient_space: need 2 GB") }, failed("update_insufficient_space"))).toEqual({ line: "Not enough disk space", detail: "Free up space, then try again" });
  expect(requiredFailure({ error: new CommandError("x", "download_failed: x") }, failed("download_failed"))).toEqual({ line: "Update couldn't download", detail: null });
  expect(requiredFailure({ error: new CommandError("x", "Command install_local_update not found") }, null)).toEqual({
    line: "The update didn't start. Try again, or download Zembrook from zembrook.com.",
    detail: "Command install_local_update not found",
  });
  expect(workingLine(true, null)).toBe("Preparing to install…");
  expect(workingLine(false, readUpdateStatus({ phase: "preparing", preparingStage: "downloading", preparingPercent: 40 }))).toBe("Downloading update · 40%");
  expect(workingLine(false, null)).toBe("Downloading the update…");
});
