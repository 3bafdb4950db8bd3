// @vitest-environment node
import { expect, test } from "vitest";
import { busyChanged, dockControlFace, pressDockControl } from "./dockControl";
import type { UpdateCard } from "./card";

const ready: UpdateCard = { state: "ready", title: "Update to 4.0", sub: "Opens the download in your browser.", action: "install", offerInstaller: false };

test("armed during a turn, it starts when the turn and Play have ended; pressing again first cancels it", () => {
  let s = pressDockControl("idle", true);
  expect(s).toEqual({ next: "armed", start: false });
  expect(dockControlFace(s.next, ready, true, "")).toMatchObject({ label: "Updates after this turn", tip: "Press again to cancel.", pressed: true });
  expect(busyChanged(s.next, true)).toEqual({ next: "armed", start: false });
  expect(busyChanged(s.next, false)).toEqual({ next: "pressing", start: true });
  s = pressDockControl("armed", true);
  expect(s).toEqual({ next: "idle", start: false });
  expect(pressDockControl("idle", false)).toEqual({ next: "pressing", start: true });
  expect(pressDockControl("pressing", false)).toEqual({ next: "pressing", start: false });
});

test("faces", () => {
  expect(dockControlFace("idle", ready, true, "")?.tip).toBe("Press to update when this turn or Play ends.");
  expect(dockControlFace("idle", ready, false, "")?.tip).toBe("Opens the download in your browser.");
  expect(dockControlFace("idle", { ...ready, state: "failed", title: "No connection" }, false, "")).toMatchObject({ label: "Try update again", tip: "No connection", icon: "retry" });
  expect(dockControlFace("pressing", ready, false, "Updating to 4.0…")).toMatchObject({ label: "Updating to 4.0…", pressable: false });
  expect(dockControlFace("idle", null, false, "")).toBeNull();
});
