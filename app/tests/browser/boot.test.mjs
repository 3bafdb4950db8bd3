// The built page in Debian's Chromium: boot, theme before first paint, and a
// command and an event through a host IPC object that the test provides.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { newContext, startHarness } from "./harness.mjs";

// The file's one static server and browser; each test has its own context.
let h;

before(async () => {
  h = await startHarness();
});

after(async () => {
  await h?.close();
});

async function pageWith({ stored, scheme, scripts = true }) {
  const context = await newContext(h.browser, { colorScheme: scheme });
  const page = await context.newPage();
  if (stored !== undefined) await page.addInitScript((v) => localStorage.setItem("zembrook-theme", v), stored);
  // Without the bundle only the document's own head script can set the theme.
  if (!scripts) await page.route("**/*.js", (route) => route.abort());
  return { context, page };
}

const themeCases = [
  { stored: undefined, scheme: "light", dark: true },
  { stored: "light", scheme: "dark", dark: false },
  { stored: "system", scheme: "dark", dark: true },
  { stored: "system", scheme: "light", dark: false },
  { stored: "blue", scheme: "light", dark: true },
];

for (const c of themeCases) {
  test(`theme before first paint: stored ${c.stored} with system ${c.scheme}`, async () => {
    const { context, page } = await pageWith({ ...c, scripts: false });
    await page.goto(h.origin + "/");
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), c.dark);
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, c.dark ? "rgb(20, 20, 20)" : "rgb(245, 245, 245)");
    await context.close();
  });
}

test("a browser tab without the program shows the boot line", async () => {
  const { context, page } = await pageWith({ scripts: false });
  await page.goto(h.origin + "/");
  assert.equal(await page.textContent("#zembrook-boot-line"), "Connecting to Zembrook\u2026");
  await context.close();
});

test("the page boots, calls a command, hears an event and keeps its theme choice", async () => {
  const { context, page } = await pageWith({ scheme: "light" });
  await page.addInitScript(() => {
    const handlers = new Map();
    window.__calls = [];
    window.__emit = (event, payload) => {
      for (const h of handlers.get(event) ?? []) h({ event, payload });
    };
    window.__ZEMBROOK_IPC__ = {
      invoke: async (cmd) => {
        window.__calls.push(cmd);
        if (cmd === "browser_host") return { browser: false };
        if (cmd === "plugin:app|version") return "1.2.3";
        throw `unknown_command: ${cmd}`;
      },
      listen: async (event, handler) => {
        (window.__listening ??= []).push(event);
        handlers.set(event, [...(handlers.get(event) ?? []), handler]);
        return () => {};
      },
    };
  });
  await page.goto(h.origin + "/");
  await page.waitForSelector("text=Your projects");
  assert.equal(await page.evaluate(() => window.__calls[0]), "browser_host");
  assert.equal(await page.evaluate(() => document.getElementById("zembrook-boot-line")), null);

  await page.waitForFunction(() => window.__listening?.includes("desktop:editor_page_message"));
  await page.evaluate(() =>
    window.__emit("desktop:editor_page_message", { message: JSON.stringify({ editorScreen: "Publishing Tools" }) }),
  );
  assert.equal(await page.evaluate(() => window.__ZEMBROOK_EDITOR_SCREEN__), "Publishing Tools");

  await page.keyboard.press("Control+,");
  await page.click("button[data-zb-theme-set=light]");
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), false);
  assert.equal(await page.getAttribute("button[data-zb-theme-set=light]", "aria-checked"), "true");
  await page.reload();
  await page.waitForSelector("text=Your projects");
  assert.equal(await page.evaluate(() => localStorage.getItem("zembrook-theme")), "light");
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains("dark")), false);
  await context.close();
});
