// The page in Chromium against the fake web host: a static server for the
// built page, a browser, and per-test pages that fail on any request off
// the page's origin (the account picture aside), with axe-core at hand and
// screenshots written for people to look at.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { mkdirSync, readFileSync, statSync } from "node:fs";
import { extname, join, normalize } from "node:path";
import { chromium } from "playwright-core";
import { fakeHostScript } from "../../../tests/fakes/web-host/scenarios.mjs";
import { scaled } from "../../build-support/testTime.mjs";

export { scaled };

const dist = new URL("../../dist-desktop/", import.meta.url).pathname;
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png", ".ico": "image/x-icon", ".woff2": "font/woff2" };
export const screensDir = process.env.ZEMBROOK_WEB_SCREENS ?? new URL("../../../build/test/web-screens/", import.meta.url).pathname;
export const PICTURE_HOST = "pictures.example.test";

export async function startHarness() {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(dist, path);
    try {
      if (!statSync(file).isFile()) file = join(dist, "index.html");
    } catch {
      file = join(dist, "index.html");
    }
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    timeout: scaled(180_000),
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  return {
    origin,
    browser,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// A browser context whose waits (waitFor, waitForFunction, navigation) take
// Playwright's 30 s times the deadline factor.
export async function newContext(browser, options) {
  const context = await browser.newContext(options);
  context.setDefaultTimeout(scaled(30_000));
  context.setDefaultNavigationTimeout(scaled(30_000));
  return context;
}

// A page with the fake host loaded from `table`; `offOrigin` collects every
// request that left the page's origin.
// `init` replaces the init script (the scripted turns add their own);
// `routes(context)` adds routes of its own before the page loads.
const PAUSED_START = Date.UTC(2026, 0, 5, 9, 0, 0);

export async function fakePage(h, table, { scheme = "light", clock = false, size = { width: 1200, height: 800 }, init = null, routes = null } = {}) {
  const context = await newContext(h.browser, { colorScheme: scheme, viewport: size });
  const offOrigin = [];
  await context.route("**/*", (route) => {
    const url = new URL(route.request().url());
    if (url.origin === h.origin) return route.continue();
    if (url.host === PICTURE_HOST) return route.fulfill({ status: 404, body: "" });
    offOrigin.push(url.href);
    return route.abort();
  });
  if (routes) await routes(context);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  // "paused": the page's clock stands still from before its first script,
  // so a test that counts the page's own timers starts them at a known time.
  // The jump ahead is far past the steps between the two calls on a busy
  // machine, which would otherwise leave the pause in the clock's past.
  if (clock === "paused") {
    await page.clock.install({ time: PAUSED_START });
    await page.clock.pauseAt(PAUSED_START + 60_000);
  } else if (clock) await page.clock.install();
  await page.addInitScript(init ?? fakeHostScript(table));
  await page.goto(h.origin + "/");
  return { context, page, offOrigin, errors, calls: (cmd) => page.evaluate((c) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c), cmd) };
}

// Ends a page's test: nothing left the page's origin, the page threw
// nothing, and its context is closed.
export async function done(p) {
  assert.deepEqual(p.offOrigin, [], "requests left the page's origin");
  assert.deepEqual(p.errors, [], "the page threw");
  await p.context.close();
}

const axeSource = readFileSync(new URL("../../node_modules/axe-core/axe.min.js", import.meta.url), "utf8");

// Serious and critical findings of axe-core on the page as it stands.
export async function axeSerious(page) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  return result;
}

// Writes <name>-light.png and <name>-dark.png, then puts the theme back.
export async function screenshot(page, name) {
  mkdirSync(screensDir, { recursive: true });
  const wasDark = await page.evaluate(() => document.documentElement.classList.contains("dark"));
  for (const scheme of ["light", "dark"]) {
    await page.evaluate((dark) => document.documentElement.classList.toggle("dark", dark), scheme === "dark");
    await page.screenshot({ path: join(screensDir, `${name}-${scheme}.png`) });
  }
  await page.evaluate((dark) => document.documentElement.classList.toggle("dark", dark), wasDark);
}
