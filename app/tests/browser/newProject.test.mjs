// The New project dialog's choices in Chromium against the fake web host.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { axeSerious, done, fakePage, screenshot, startHarness } from "./harness.mjs";
import { signedOutStart, TEMPLATES } from "../../../tests/fakes/web-host/scenarios.mjs";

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
  await dialog.getByText("Creates /home/me/games/New Game Project").waitFor();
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

const SHA = "0123456789abcdef".repeat(4);
const catalogue = TEMPLATES;

test("a 3D template: listed with its details, its download shows progress and Cancel stops it; then it is made, with Git under a typed author", async () => {
  const chat = created("chat_00000000-0000-4000-8000-0000000000cc", "/home/me/games/Moon Base");
  const p = await fakePage(
    h,
    signedOutStart({
      default_project_parent_folder: { value: "/home/me/games" },
      templates_list: { pending: true },
      template_create_project_chat: [{ pending: true }, { value: chat }],
      template_download_cancel: { value: null },
      version_control_identity_known: { value: false },
      set_up_version_control: { value: { repository: true, lfsRules: true } },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+n");
  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.getByText("Creates /home/me/games/New Game Project").waitFor();
  await dialog.getByLabel("Project name").fill("Moon Base");
  await dialog.getByRole("radio", { name: "3D" }).click();
  await dialog.getByRole("radio", { name: "Template" }).click();
  await dialog.getByText("Reading the templates…").waitFor();
  await dialog.getByText("Choose a template first.").waitFor();
  await page.evaluate((v) => window.__ZEMBROOK_FAKE_HOST__.release("templates_list", { value: v }), catalogue);
  const racer = dialog.getByRole("radio", { name: /Racer/ });
  await racer.getByText("1.5 KB · Godot 4.4 · GDScript").waitFor();
  assert.equal(await dialog.getByRole("radio", { name: /Farm/ }).count(), 0);
  // A template keeps its renderer.
  assert.equal(await dialog.getByRole("combobox", { name: "Renderer" }).count(), 0);
  await racer.click();
  // Git knows no author here: one is typed.
  await dialog.getByText("Enter your name and email for Git, or turn off Initialize Git repository.").waitFor();
  await dialog.getByLabel("Name", { exact: true }).fill("Ada");
  await dialog.getByLabel("Email").fill("ada@");
  await dialog.getByText("Enter an email address.").waitFor();
  await dialog.getByLabel("Email").fill("ada@example.com");
  await dialog.getByText("Saved as user.name and user.email in this project's repository.").waitFor();
  await dialog.getByRole("button", { name: "Create" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.pendingCount("template_create_project_chat") === 1);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("template-download-progress", { id: "racer", step: "download", received: 1024, total: 4096 }));
  await dialog.getByText("Downloading 1 KB of 4 KB").waitFor();
  // Another template's progress is not this one's.
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.emit("template-download-progress", { id: "farm", step: "import", received: 0, total: null }));
  assert.deepEqual(await axeSerious(page), []);
  await screenshot(page, "new-project-template-download");
  await dialog.getByText("Downloading 1 KB of 4 KB").waitFor();
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await page.waitForFunction(() => window.__ZEMBROOK_FAKE_HOST__.callsOf("template_download_cancel").length === 1);
  assert.deepEqual(await p.calls("template_download_cancel"), [{ id: "racer" }]);
  await page.evaluate(() => window.__ZEMBROOK_FAKE_HOST__.release("template_create_project_chat", { refuse: "template_cancelled: The download was cancelled." }));
  await dialog.getByText("Download canceled.").waitFor();
  await dialog.getByRole("button", { name: "Create" }).click();
  await dialog.waitFor({ state: "detached" });
  const request = { id: "racer", name: "Racer", version: "3", sha256: SHA, archivePath: "v1/templates/racer-3.zip", worldKind: "3d" };
  assert.deepEqual((await p.calls("template_create_project_chat"))[1], { template: request, title: "Moon Base", parentFolderPath: "/home/me/games" });
  assert.deepEqual(await p.calls("create_project_chat"), []);
  assert.deepEqual(await p.calls("set_project_renderer"), []);
  assert.deepEqual(await p.calls("set_up_version_control"), [{ folderPath: "/home/me/games/Moon Base", authorName: "Ada", authorEmail: "ada@example.com" }]);
  await done(p);
});

test("without the catalogue and the author check in the program, Template says the command is missing and Git needs no author", async () => {
  const p = await fakePage(h, signedOutStart({ default_project_parent_folder: { value: "/home/me/games" } }));
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+n");
  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.getByText("Creates /home/me/games/New Game Project").waitFor();
  await dialog.getByRole("radio", { name: "Template" }).click();
  await dialog.getByRole("alert").getByText("Command templates_list not found").waitFor();
  await dialog.getByText("Choose a template first.").waitFor();
  assert.equal(await dialog.getByLabel("Email").count(), 0);
  assert.equal((await p.calls("version_control_identity_known")).length, 1);
  // Back to a blank project: nothing holds Create.
  await dialog.getByRole("radio", { name: "Blank project" }).click();
  assert.equal(await dialog.getByText("Choose a template first.").count(), 0);
  await screenshot(page, "new-project-template-missing");
  await done(p);
});

test("a name whose folder is already there is told in the dialog; the app closing with the dialog open reports it closed by the app", async () => {
  const p = await fakePage(
    h,
    signedOutStart({
      default_project_parent_folder: { value: "C:\\Users\\me\\games" },
      create_project_chat: { refuse: "project_rooted_mkdir_exclusive_failed: Cannot create a file when that file already exists. (os error 183)" },
    }),
  );
  const { page } = p;
  await page.getByRole("heading", { name: "Other projects" }).waitFor();
  await page.keyboard.press("Control+n");
  const dialog = page.getByRole("dialog", { name: "New project" });
  await dialog.getByText("Creates C:\\Users\\me\\games\\New Game Project").waitFor();
  assert.equal(await dialog.getByLabel("Project name").inputValue(), "New Game Project");
  await dialog.getByRole("button", { name: "Create" }).click();
  await dialog.getByText("A folder with this name already exists here").waitFor();
  await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent("pagehide")));
  const closed = (await p.calls("report_unsigned_desktop_event")).filter((e) => e.eventName === "desktop.new_project_dialog_closed");
  assert.deepEqual(closed, [{ eventName: "desktop.new_project_dialog_closed", metadata: { reason: "app_closed" } }]);
  await done(p);
});
