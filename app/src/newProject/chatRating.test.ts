// @vitest-environment node
import { expect, test } from "vitest";
import { chatRatingDue, cleanRatingNote, readChatRatingStore, recordAsked, recordFirstPlay, type ChatRatingStore } from "./chatRating";

const DAY = 86_400_000;
const empty: ChatRatingStore = { chats: {}, lastAskedAt: null, firstPlay: null };

test.each([
  ["under three turns", empty, "c", 2, 0, null],
  ["three turns, never asked", empty, "c", 3, 0, "ask"],
  ["asked an hour ago elsewhere", { ...empty, lastAskedAt: 0, chats: { d: { turns: 3, at: 0, answer: "good" as const, trigger: "turns" as const } } }, "c", 5, 3_600_000, null],
  ["asked a day ago elsewhere", { ...empty, lastAskedAt: 0, chats: { d: { turns: 3, at: 0, answer: "good" as const, trigger: "turns" as const } } }, "c", 5, DAY, "ask"],
  ["asked here, unanswered, same turns", { ...empty, lastAskedAt: 0, chats: { c: { turns: 4, at: 0, answer: null, trigger: "turns" as const } } }, "c", 4, DAY * 2, "asking"],
  ["asked here, a turn later", { ...empty, lastAskedAt: 0, chats: { c: { turns: 4, at: 0, answer: null, trigger: "turns" as const } } }, "c", 5, DAY * 2, null],
  ["first play here, a turn since", { ...empty, firstPlay: { chatId: "c", turns: 1 } }, "c", 2, 0, "ask"],
  ["first play here, no turn since", { ...empty, firstPlay: { chatId: "c", turns: 1 } }, "c", 1, 0, null],
  ["first play elsewhere", { ...empty, firstPlay: { chatId: "d", turns: 1 } }, "c", 2, 0, null],
])("%s", (_name, store, chat, turns, now, due) => {
  expect(chatRatingDue(store, chat, turns, now)).toBe(due);
});

test("asking records the trigger; the first play is kept only before any ask; bad entries are dropped", () => {
  const played = recordFirstPlay(empty, "c", 1);
  const { store, trigger } = recordAsked(played, "c", 2, 5);
  expect(trigger).toBe("first_play");
  expect(store.lastAskedAt).toBe(5);
  expect(recordFirstPlay(store, "d", 3)).toBe(store);
  expect(recordAsked(store, "d", 3, 9).trigger).toBe("turns");
  // Played at its third turn and asked for its turns before another: not the first-play ask.
  expect(recordAsked(recordFirstPlay(empty, "c", 3), "c", 3, 5).trigger).toBe("turns");
  expect(readChatRatingStore({ chats: { a: { turns: 3, at: 1, answer: "meh", trigger: "turns" }, b: { turns: 3, at: 1, answer: null, trigger: "turns" } }, lastAskedAt: "x" })).toEqual({
    chats: { b: { turns: 3, at: 1, answer: null, trigger: "turns" } },
    lastAskedAt: null,
    firstPlay: null,
  });
  expect(readChatRatingStore("garbage")).toEqual(empty);
  expect(cleanRatingNote("  it   broke \n\n\n\n when I\tjumped  ")).toBe("it broke\n\nwhen I jumped");
  expect(cleanRatingNote("x".repeat(600)).length).toBe(500);
});
