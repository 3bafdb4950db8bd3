// @vitest-environment node
import { expect, test } from "vitest";
import { askForSettings, currentSettingsRequest } from "./settingsRequest";

test("each ask for the AI section mounts the dialog afresh; other sections keep it", () => {
  const start = currentSettingsRequest();
  askForSettings("ai");
  const first = currentSettingsRequest();
  expect(first).toMatchObject({ section: "ai", key: start.key + 1, asks: start.asks + 1 });
  askForSettings("chat");
  expect(currentSettingsRequest()).toMatchObject({ section: "chat", key: first.key });
  askForSettings("ai");
  expect(currentSettingsRequest().key).toBe(first.key + 1);
});
