// Opening a chat that disappeared under the list, in Chromium against the
// fake web host: a new chat "New chat" on the same folder opens in its
// place, once.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { done, fakePage, startHarness } from "./harness.mjs";
import { CHATS, signedOutStart, snapshot } from "../../../tests/fakes/web-host/scenarios.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const GONE = CHATS[1];
const MADE = { ...GONE, id: "chat_00000000-0000-4000-8000-0000000000d1", title: "New chat", updatedAt: "2026-03-03T10:00:00Z" };

test("a chat that no longer exists is replaced by a new chat on its folder, which opens", async () => {
  const before = snapshot(CHATS);
  const afterMade = { ...snapshot([MADE, ...CHATS.filter((c) => c.id !== GONE.id)]) };
  const p = await fakePage(
    h,
    signedOutStart({
      // The gone chat's own read is refused; the list still names it until
      // the new chat is made.
      app_snapshot: {
        fn: `(args, host) => args.chatId === ${JSON.stringify(GONE.id)} && !args.chatsOnly
          ? { refuse: "chat_not_found: That chat no longer exists." }
          : { value: host.callsOf("create_chat").length ? ${JSON.stringify(afterMade)} : ${JSON.stringify(before)} }`,
      },
      create_chat: { value: MADE },
    }),
  );
  const { page } = p;
  await page.getByRole("region", { name: "Other projects" }).getByRole("button", { name: new RegExp(`^${GONE.title}`) }).click();
  await page.getByRole("region", { name: "Chat: New chat" }).waitFor();
  assert.deepEqual(await p.calls("create_chat"), [{ title: "New chat", folderPath: GONE.folderPath }]);
  assert.equal(await page.locator(".zb-toasts").getByRole("alert").count(), 0);
  await done(p);
});
