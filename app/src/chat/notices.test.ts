// @vitest-environment node
import { expect, test } from "vitest";
import { afterPlayNoticeOf, chatNoticeHeadline, noticeDetail, replyEndGist, replyGist } from "./notices";

test.each([
  ["## **Done**: the [player](res://p.gd) jumps `higher`", "Done: the player jumps higher"],
  ["\n\n> - 1. first line\nsecond", "first line"],
  [`${"word ".repeat(30)}end`, `${"word ".repeat(23).trim()}…`],
  ["x".repeat(130), `${"x".repeat(119)}…`],
])("gist of %j", (text, gist) => {
  expect(replyGist(text)).toBe(gist);
});

test("the end gist skips a closing code block", () => {
  expect(replyEndGist("Intro.\n\nThe enemy now patrols.\n\n```gd\nfunc _ready():\n```")).toBe("The enemy now patrols.");
});

test.each([
  ["ready", null, "Cave is ready to play"],
  ["plan", null, "Cave has a brief for you"],
  ["failed", null, "Cave failed"],
  ["reply", null, "Cave finished"],
  ["asking", "Artist", "Artist in Cave needs input"],
  ["asking", null, "Cave needs input"],
] as const)("headline %s", (ended, agent, headline) => {
  expect(chatNoticeHeadline("Cave", ended, agent)).toBe(headline);
  expect(noticeDetail("Cave Diver", "")).toBe("Cave Diver");
});

test.each([
  ["failed", false, "Cave Diver", "The model took too long.", { title: "Cave Diver: the change failed", body: "The model took too long.", kind: "failed", playLabel: null }],
  ["ready", true, "Cave Diver", "Jump higher now.", { title: "Cave Diver is ready", body: "Jump higher now.", kind: "build", playLabel: "Play" }],
  ["reply", true, null, "", { title: "Cave is ready", body: "", kind: "build", playLabel: "Play" }],
  ["plan", false, "Cave Diver", "", { title: "Cave Diver needs you", body: "Cave", kind: "question", playLabel: null }],
  ["asking", false, "Cave Diver", "Which boss?", { title: "Cave Diver needs you", body: "Which boss?", kind: "question", playLabel: null }],
  ["reply", false, "Cave Diver", "Done.", null],
] as const)("after play, a %s turn (built %s, game %s)", (endedWith, built, game, gist, notice) => {
  expect(afterPlayNoticeOf({ endedWith, built, chat: "Cave", game, gist })).toEqual(notice);
});
