// Rows of the transcript in Chromium against the fake host: a user
// message's files and assets, what a turn's steps made, and the working
// line while the request is being retried.
import { test } from "node:test";
import assert from "node:assert/strict";
import { action, stepMessage } from "../../../tests/fakes/web-host/turns/turns.mjs";
import { axe, chatPages, done, drawn, run } from "./chatPage.mjs";

const chatPage = chatPages();
const sha = "b".repeat(64);

test("a user message shows the files and project assets it carried; the steps group lists what was made", async () => {
  const p = await chatPage({
    messages: [
      {
        id: "u1",
        role: "user",
        content: "Use these for the cave",
        createdAt: new Date(Date.now() - 90_000).toISOString(),
        attachments: [{ kind: "image", displayName: "cave.png", byteLength: 3 * 1024 * 1024 }, { kind: "text", displayName: "notes.txt", byteLength: 512 }],
        assetReferences: [{ referenceId: `asset_${sha}`, sha256: sha, displayName: "Stalactite", projectPath: "res://art/stalactite.glb", alreadyPresent: false }],
      },
      { ...stepMessage("s1", action("c1", "zembrook_generate_image", "done", { detail: JSON.stringify({ picture: "res://art/cave_wall.png" }) })), createdAt: new Date(Date.now() - 80_000).toISOString() },
      { ...stepMessage("s2", action("c2", "director_generate_music", "done", { detail: JSON.stringify({ sound: "res://audio/drips.ogg", seconds: "42" }) })), createdAt: new Date(Date.now() - 70_000).toISOString() },
      { id: "a1", role: "assistant", content: "Added.", createdAt: new Date(Date.now() - 60_000).toISOString() },
    ],
  });
  const { page } = p;
  const files = page.getByRole("list", { name: "Attached files" });
  await files.getByText("cave.png").waitFor();
  // The row draws its content on a later frame; innerText reads "" until then.
  await drawn(page, ".zb-transcript .zb-user");
  assert.match(await files.innerText(), /cave\.png\s+3\.0 MB[\s\S]*notes\.txt\s+512 B/);
  const assets = page.getByRole("list", { name: "Project assets" });
  assert.equal(await assets.getByRole("listitem").getAttribute("title"), "res://art/stalactite.glb");
  await assets.getByText("Stalactite").waitFor();
  // What the turn's steps made shows in its folded steps group.
  const made = page.getByRole("list", { name: "Made in this turn" });
  assert.deepEqual(await made.getByRole("listitem").allInnerTexts(), ["Picture: cave_wall.png", "Music: drips.ogg · 42 s"]);
  assert.deepEqual(await axe(page), []);
  await done(p);
});

test("while the request is retried the working line says so, then names the next step", async () => {
  const retrying = {
    steps: [
      { at: 400, message: stepMessage("r1", action("c1", "engine_retry", "running", { detail: "The model is busy; trying again (2 of 5)…" })) },
      { at: 1400, message: stepMessage("r1", action("c1", "engine_retry", "done")) },
      { at: 1400, message: stepMessage("s1", action("c2", "Read", "running", { detail: '{"file":"res://player.gd"}' })) },
      { at: 3000, result: { assistantText: "Done." } },
    ],
  };
  const p = await chatPage({ scripts: [retrying] });
  const { page } = p;
  const box = page.getByRole("textbox", { name: "Message" });
  await box.fill("Tidy the player script");
  await box.press("Enter");
  await run(page, 1000);
  const working = page.locator(".zb-working");
  await working.getByText("The model is busy; trying again (2 of 5)…").waitFor();
  // The retry is no step of its own.
  assert.equal(await page.locator(".zb-step", { hasText: "trying again" }).count(), 0);
  await run(page, 1000);
  await working.getByText(/player\.gd/).waitFor();
  await done(p);
});
