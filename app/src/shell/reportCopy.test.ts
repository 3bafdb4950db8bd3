import { expect, test } from "vitest";
import { publicText, reportCopy, resumeLine } from "./reportCopy";

test("the report copy hides the home folder and e-mails", () => {
  const copy = reportCopy("3.7.8", "linux", {
    title: "Opening the chat didn’t work",
    detail: "chat_folder_missing: /home/ann/games/x for ann.lee@example.com",
    reference: "chat_folder_missing",
  });
  expect(copy).toBe("Zembrook 3.7.8 on Linux\nOpening the chat didn’t work\nchat_folder_missing: ~/games/x for <email>\nchat_folder_missing");
  expect(reportCopy(null, "unknown", { title: "t", detail: "d", reference: null })).toBe("Zembrook (version unknown) on an unknown platform\nt\nd");
  expect(publicText("C:\\Users\\Ann\\game and /Users/bob/x")).toBe("~\\game and ~/x");
});

test.each([
  ["/home/me/it's", "0b0f2a4e-8c1d-4e7a-9a3b-1c2d3e4f5a6b", "linux", "cd '/home/me/it'\\''s' && claude --resume 0b0f2a4e-8c1d-4e7a-9a3b-1c2d3e4f5a6b"],
  ["C:\\it's", "0b0f2a4e-8c1d-4e7a-9a3b-1c2d3e4f5a6b", "windows", "Set-Location -LiteralPath 'C:\\it''s'; claude --resume 0b0f2a4e-8c1d-4e7a-9a3b-1c2d3e4f5a6b"],
  ["/g", "x; rm -rf ~", "linux", null],
  ["/g", "$(touch pwned)", "mac", null],
] as const)("resume line in %s", (folder, id, platform, want) => {
  expect(resumeLine(folder, id, platform)).toBe(want);
});
