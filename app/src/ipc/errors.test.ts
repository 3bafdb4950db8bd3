// @vitest-environment node
import { describe, expect, it } from "vitest";
import { CommandError, contractInvalid, errorCode, errorText, NO_CODE, NOT_IN_APP, toCommandError } from "./errors";

describe("command errors", () => {
  const dispatcherArgs = "invalid args `chatId` for command `rename_chat`: command rename_chat missing required key chatId";
  const cases: Array<[string, string, string]> = [
    // The program's own texts: the code, then the detail after ":" or ";".
    ["storage_location_unknown:cache", "storage_location_unknown", "cache"],
    ["project_folder_missing: The game folder is gone.", "project_folder_missing", "The game folder is gone."],
    ["account_sign_in_attempt_completing:abc-123", "account_sign_in_attempt_completing", "abc-123"],
    ["local_database_failed:no such table: chats", "local_database_failed", "no such table: chats"],
    ["director_operation_project_busy;chat=42", "director_operation_project_busy", "chat=42"],
    ["update_service_busy", "update_service_busy", ""],
    ["update_manifest_fetch_failed.timeout", "update_manifest_fetch_failed.timeout", ""],
    ["command_unanswered:the program dropped the call", "command_unanswered", "the program dropped the call"],
    ["build_game failed to parse.", "build_game", "failed to parse."],
    ["ab_: too short", "ab_", "too short"],
    // The window shell's and the dispatcher's texts: a code of the client's own, the text whole.
    [dispatcherArgs, "invalid_args", dispatcherArgs],
    ["invalid args `handler`", "invalid_args", "invalid args `handler`"],
    ["Command storage_overvue not found", "command_not_found", "Command storage_overvue not found"],
    ["Command plugin:app|nothing not found", "command_not_found", "Command plugin:app|nothing not found"],
    ["Command plugin:fs|read not allowed by ACL", "command_not_allowed", "Command plugin:fs|read not allowed by ACL"],
    [
      "state not managed for field `state` on command `rename_chat`. You must call `.manage()` before using this command",
      "state_not_managed",
      "state not managed for field `state` on command `rename_chat`. You must call `.manage()` before using this command",
    ],
    ["current webview is not a WebviewWindow", "not_a_window", "current webview is not a WebviewWindow"],
    [
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.",
      "invalid_event_name",
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.",
    ],
    [NOT_IN_APP, "not_in_app", NOT_IN_APP],
    // Texts that carry no code.
    ["main.gd: Parse error at line 3", NO_CODE, "main.gd: Parse error at line 3"],
    ["build_game.gd failed to parse.", NO_CODE, "build_game.gd failed to parse."],
    ["Something broke", NO_CODE, "Something broke"],
    ["a_: too short", NO_CODE, "a_: too short"],
    ["Upper_case: not a code", NO_CODE, "Upper_case: not a code"],
    ["", NO_CODE, ""],
  ];
  it.each(cases)("%s", (text, code, detail) => {
    const error = new CommandError("rename_chat", text);
    expect(error).toBeInstanceOf(Error);
    expect(error).toMatchObject({ name: "CommandError", command: "rename_chat", code, detail, message: text });
    expect(errorCode(error)).toBe(code === NO_CODE ? null : code);
    expect(errorCode(text)).toBe(code === NO_CODE ? null : code);
  });

  it("makes a CommandError of whatever the host rejects with", () => {
    const own = new CommandError("a_cmd", "x_y:z");
    expect(toCommandError("other", own)).toBe(own);
    const thrown = new TypeError("Converting circular structure to JSON");
    const wrapped = toCommandError("set_ui_choice", thrown);
    expect(wrapped).toMatchObject({ command: "set_ui_choice", code: NO_CODE, message: thrown.message, cause: thrown });
    expect(toCommandError("c", { message: "m_n: o" })).toMatchObject({ code: "m_n", detail: "o" });
    expect(toCommandError("c", null)).toMatchObject({ code: NO_CODE, message: "null" });
  });

  it("names the command whose answer had the wrong shape", () => {
    expect(contractInvalid("mint_director_operation_id")).toMatchObject({
      command: "mint_director_operation_id",
      code: "mint_director_operation_id_contract_invalid",
    });
  });
});

describe("failure texts", () => {
  it("reads texts from errors, strings, objects and other values", () => {
    expect(errorText(new Error("x_y: z"))).toBe("x_y: z");
    expect(errorText({ message: "m" })).toBe("m");
    expect(errorText({ a: 1 })).toBe('{"a":1}');
  });

  it("treats the page's own script errors as programming errors", () => {
    expect(errorCode(new TypeError("undefined_thing is not a function"))).toBe("programming_error");
  });
});
