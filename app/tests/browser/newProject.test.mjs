// The New project dialog's choices in Chromium against the fake web host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, startHarness } from "./harness.mjs";
import { signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const created = (id, folderPath) => ({ id, title: "Moon Base", folderPath, folderFilesystemIdentity: "fs", createdAt: "2026-03-02T10:00:00Z", updatedAt: "2026-03-02T10:00:00Z", appServerThreadId: null, projectIdentity: null });

test("3D with the Mobile renderer and Git: each step is asked for; Git already set up is no failure; a fallback folder is told", async () => {
  const chat = created("chat_00000000-0000-4000-8000-0000000000bb", "/tmp/Moon Base");
  const p = await fakePage(
    h,
    signedOutStart({
      default_project_parent_folder: { value: "/home/me/games" },
      create_project_chat: { value: { chat, folderPath: chat.folderPath, folderFallback: "folder_not_made" } },
      set_project_renderer: { value: null },
      set_up_version_control: { refuse: "version_control_already_set_up: /tmp/Moon Base" },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+n");
  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.getByText("Creates the project in /home/me/games").waitFor();
  await dialog.getByLabel("Project name").fill("Moon Base");
  await dialog.getByRole("radio", { name: "3D" }).click();
  await dialog.getByText("3D models and any camera, Node3D scenes.").waitFor();
  await dialog.getByRole("combobox", { name: "Renderer" }).selectOption("mobile");
  assert.equal(await dialog.getByRole("switch", { name: "Initialize Git repository" }).getAttribute("aria-checked"), "true");
  assert.deepEqual(await axeSerious(page), []);
  await dialog.getByRole("button", { name: "Create" }).click();
  await page.getByText("Windows wouldn't let Zembrook make a folder in /home/me/games, so this project is in /tmp/Moon Base.").waitFor();
  assert.deepEqual(await p.calls("create_project_chat"), [{ title: "Moon Base", parentFolderPath: "/home/me/games", worldKind: "3d" }]);
  assert.deepEqual(await p.calls("set_project_renderer"), [{ folderPath: "/tmp/Moon Base", renderer: "mobile" }]);
  assert.deepEqual(await p.calls("set_up_version_control"), [{ folderPath: "/tmp/Moon Base" }]);
  assert.equal(await page.getByText("Set up Git failed", { exact: false }).count(), 0);
  const events = (await p.calls("report_unsigned_desktop_event")).filter((e) => e.eventName.startsWith("desktop.new_project_dialog"));
  assert.deepEqual(events, [
    { eventName: "desktop.new_project_dialog_opened", metadata: { from: "command", hadText: false } },
    { eventName: "desktop.new_project_dialog_closed", metadata: { reason: "created" } },
  ]);
  await done(p);
});
