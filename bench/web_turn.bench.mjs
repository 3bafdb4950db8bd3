// The chat's turn read in Debian's Chromium against the fake host: the
// median time from a turn read that changes one step line to the frame that
// shows it, in a chat of 2,000 messages beside the same in a 20-message
// chat (the bare side), same run. Target: within 1.5× of the bare side.
//   cd app && npm run build && node ../bench/web_turn.bench.mjs
import { fakePage, startHarness } from "../app/tests/browser/harness.mjs";
import { CHATS, signedOutStart } from "../tests/fakes/web-host/scenarios.mjs";
import { turnHostScript } from "../tests/fakes/web-host/turns/turns.mjs";

const CHAT = CHATS[0].id;
const ROUNDS = Number(process.env.ROUNDS ?? 25);

function history(n) {
  const out = [];
  const t0 = Date.parse("2026-03-01T10:00:00Z");
  for (let i = 0; i < n; i++) {
    const user = i % 4 === 0;
    out.push({
      id: `h${String(i).padStart(5, "0")}`,
      role: user ? "user" : "assistant",
      content: user ? `Please change thing ${i}` : `Changed thing ${i}: the **player** now moves a bit faster, and the camera follows with \`lerp\`.`,
      createdAt: new Date(t0 + i * 1000).toISOString(),
    });
  }
  return out;
}

async function measure(h, size) {
  const init = turnHostScript(
    signedOutStart(),
    (turns, d) => {
      turns.setChats(d.chats);
      turns.setMessages(d.chat, d.history);
      turns.script(d.chat, { steps: [{ at: 10 * 60_000, result: { assistantText: "" } }] });
      // Notes when the read that carries a step change answers.
      const host = window.__ZEMBROOK_FAKE_HOST__;
      window.__BENCH__ = { servedAt: 0, want: "" };
      host.load({
        app_snapshot: {
          fn: (args) => {
            const v = window.__ZEMBROOK_FAKE_TURNS__.snapshot(args);
            const b = window.__BENCH__;
            if (b.want && v.messages.some((m) => m.content.includes(b.want))) b.servedAt = performance.now();
            return v;
          },
        },
      });
    },
    { chats: CHATS, chat: CHAT, history: history(size) },
  );
  const p = await fakePage(h, null, { init });
  const { page } = p;
  await page.getByRole("button", { name: "Open in editor" }).click();
  const box = page.getByRole("textbox", { name: "Message" });
  await box.waitFor();
  await page.locator(".zb-user").first().waitFor({ timeout: 60_000 });
  await box.fill("Go");
  await box.press("Enter");
  const samples = [];
  for (let i = 0; i < ROUNDS; i++) {
    const ms = await page.evaluate(
      ({ chat, i }) =>
        new Promise((resolve) => {
          const want = `marker-${i}-`;
          window.__BENCH__ = { servedAt: 0, want };
          const content = "ZEMBROOK_ACTION:" + JSON.stringify({ callId: "bench", tool: "Read", status: i % 2 ? "done" : "running", detail: JSON.stringify({ file: `${want}.gd` }) });
          window.__ZEMBROOK_FAKE_TURNS__.change(chat, { id: "bench-step", role: "assistant", content });
          const look = () => {
            const b = window.__BENCH__;
            if (b.servedAt && document.querySelector('[data-call="bench"]')?.textContent.includes(want)) resolve(performance.now() - b.servedAt);
            else requestAnimationFrame(look);
          };
          requestAnimationFrame(look);
        }),
      { chat: CHAT, i },
    );
    samples.push(ms);
  }
  await p.context.close();
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}

const h = await startHarness();
try {
  const bare = await measure(h, 20);
  const big = await measure(h, 2000);
  console.log(`web_turn: step change to frame, median of ${ROUNDS}: 20 messages ${bare.toFixed(1)} ms, 2000 messages ${big.toFixed(1)} ms, ratio ${(big / bare).toFixed(2)} (target ≤ 1.5)`);
} finally {
  await h.close();
}
