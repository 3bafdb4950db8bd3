import { expect, test } from "vitest";
import { chatNoticeHeadline, noticeDetail, replyEndGist, replyGist } from "./notices";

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
