// @vitest-environment node
import { expect, test } from "vitest";
import { buildersLine } from "./builders";

test.each([
  [[], null],
  [["Cave Diver"], { text: "Cave Diver is building this game too. A build here runs beside it; each chat waits for a file another is writing.", full: false }],
  [["Cave Diver", "Tiny Farm"], { text: "Cave Diver and Tiny Farm is building this game too. A build here runs beside it; each chat waits for a file another is writing.", full: false }],
  [["A", "B", "C"], { text: "3 chats are already building this game, the most at once. Ask runs now; a Build turn waits until one of them ends.", full: true }],
  [["A", "B", "C", "D"], { text: "4 chats are already building this game, the most at once. Ask runs now; a Build turn waits until one of them ends.", full: true }],
])("others building %j", (others, want) => {
  expect(buildersLine(others)).toEqual(want);
});
