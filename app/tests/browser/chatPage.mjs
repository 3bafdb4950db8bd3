// Shared by the chat page tests: a page with the scripted turns and the
// first chat open on Playwright's stopped clock, and the helpers that move
// the clock, take screenshots and run axe-core.
import { after, before } from "node:test";
import { axeSerious, fakePage, screenshot, startHarness } from "./harness.mjs";
import { CHATS, signedOutStart } from "../../../tests/fakes/web-host/scenarios.mjs";
import { turnHostScript } from "../../../tests/fakes/web-host/turns/turns.mjs";

export { done } from "./harness.mjs";

// The chat pages of one test file: one harness started before its tests and
// closed after them; the answer opens a page on it.
export function chatPages() {
  let h;
  before(async () => {
    h = await startHarness();
  });
  after(async () => {
    await h?.close();
  });
  return (data, options) => chatPage(h, data, options);
}

// The calls the fake host recorded of one command, and a wait for the n-th.
export const callsOf = (page, cmd) => page.evaluate((c) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c), cmd);
export const waitCalls = (page, cmd, n) => page.waitForFunction(([c, k]) => window.__ZEMBROOK_FAKE_HOST__.callsOf(c).length >= k, [cmd, n]);

export const CHAT = CHATS[0].id;
export const OTHER = CHATS[1].id;

// A page with the chats, the scripts of `data.scripts` for the first chat,
// and the first chat opened.
export async function chatPage(h, data = {}, options = {}) {
  const init = turnHostScript(
    signedOutStart(data.table ?? {}),
    (turns, d) => {
      turns.setChats(d.chats);
      for (const s of d.scripts ?? []) turns.script(d.chat, s);
      if (d.unbuilt) turns.state.unbuilt = { [d.chat]: true };
      if (d.otherLive) turns.setOtherLive(d.otherLive);
      if (d.messages) turns.setMessages(d.chat, d.messages);
      if (d.state) Object.assign(turns.state, d.state);
      // Answers that replace the turn host's own (it loads its table first).
      if (d.load) window.__ZEMBROOK_FAKE_HOST__.load(d.load);
      for (const c of d.turnFiles ?? []) turns.setTurnFiles(d.chat, c);
      for (const [chatId, list] of Object.entries(d.otherScripts ?? {})) for (const s of list) turns.script(chatId, s);
      // Counts the tones the page starts.
      window.__TONES__ = 0;
      const Audio = window.AudioContext;
      window.AudioContext = class extends Audio {
        constructor() {
          super();
          window.__TONES__++;
        }
      };
    },
    { chats: CHATS, chat: CHAT, ...data },
  );
  const p = await fakePage(h, null, { clock: true, init, ...options });
  await openChat(p.page);
  return p;
}

// Stops the page's clock a moment ahead; under load that moment may pass
// before the call lands, so it is taken again.
export async function pause(page) {
  for (let tries = 0; ; tries++) {
    try {
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 50);
      return;
    } catch (e) {
      if (tries >= 20 || !String(e).includes("to the past")) throw e;
    }
  }
}

// Opens the first chat, then stops the page's clock so the test moves it.
export async function openChat(page) {
  await page.getByRole("button", { name: "Open in editor" }).click();
  await page.getByRole("textbox", { name: "Message" }).waitFor();
  await page.waitForFunction((id) => window.__ZEMBROOK_FAKE_HOST__.callsOf("app_snapshot").some((a) => a.chatId === id && !a.chatsOnly), CHAT);
  await pause(page);
}

// Screenshots and axe-core need the page's frames and timers: the clock
// runs for them, then stops again.
export async function withClock(page, fn) {
  await page.clock.resume();
  try {
    return await fn();
  } finally {
    await pause(page);
  }
}
export const shot = (page, name) => withClock(page, () => screenshot(page, name));
export const axe = (page) => withClock(page, () => axeSerious(page));

export const reads = (p) => p.calls("app_snapshot").then((l) => l.filter((a) => a.chatId === CHAT));
export const run = (page, ms) => page.clock.runFor(ms);

// A picture pasted into the message box, as the clipboard hands it over.
export async function pastePicture(page) {
  await page.getByRole("textbox", { name: "Message" }).focus();
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(["png"], "shot.png", { type: "image/png" }));
    document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  });
}

// The transcript's rows draw their content only once the browser has found
// them on screen (content-visibility: auto), at its first frame after they
// are added, whatever the page's stopped clock says; until then their
// innerText is empty though their text is in place. Waits until every row
// `selector` finds has its content drawn.
export const drawn = (page, selector) =>
  page.waitForFunction((s) => [...document.querySelectorAll(s)].every((row) => [...row.children].every((c) => c.checkVisibility({ contentVisibilityAuto: true }))), selector);
