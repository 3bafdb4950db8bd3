import { describe, expect, it } from "vitest";
import { errorCode, errorText } from "./errors";

describe("failure codes", () => {
  const cases: Array<[string, string | null]> = [
    ["project_folder_missing: The game folder is gone.", "project_folder_missing"],
    ["account_sign_in_attempt_completing:abc-123", "account_sign_in_attempt_completing"],
    ["director_operation_project_busy;chat=42", "director_operation_project_busy"],
    ["update_service_busy", "update_service_busy"],
    ["main.gd: Parse error at line 3", null],
    ["build_game.gd failed to parse.", null],
    ["build_game failed to parse.", "build_game"],
    ["Something broke", null],
    ["ab_: too short", "ab_"],
    ["a_: too short", null],
    ["Upper_case: not a code", null],
  ];
  it.each(cases)("%s", (text, code) => {
    expect(errorCode(text)).toBe(code);
  });

  it("reads texts from errors, strings, objects and other values", () => {
    expect(errorText(new Error("x_y: z"))).toBe("x_y: z");
    expect(errorText({ message: "m" })).toBe("m");
    expect(errorText({ a: 1 })).toBe('{"a":1}');
  });

  it("treats the page's own script errors as programming errors", () => {
    expect(errorCode(new TypeError("undefined_thing is not a function"))).toBe("programming_error");
  });
});
