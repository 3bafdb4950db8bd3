import { afterEach, describe, expect, expectTypeOf, it } from "vitest";
import type { ShellIpc } from "../host/globals";
import { invoke, listen, type CommandAnswer } from "./core";
import { CommandError } from "./errors";
import type { StorageOverview } from "./generated/commands";

type Call = { cmd: string; args: unknown };

// A host IPC object as the window shell provides it: answers by name, and
// rejections as bare texts.
function fakeHost(answer: (call: Call) => Promise<unknown>) {
  const calls: Call[] = [];
  const ipc: ShellIpc = {
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      return answer({ cmd, args });
    },
    listen: async () => () => {},
  };
  window.__ZEMBROOK_IPC__ = ipc;
  return calls;
}

afterEach(() => {
  delete window.__ZEMBROOK_IPC__;
});

const overview: StorageOverview = {
  locations: [{ id: "cache", path: "/home/a/.cache/zembrook", bytes: 10, movable: true, moved: false, yours: false }],
  freeableBytes: 10,
  moving: null,
};

describe("typed invoke", () => {
  it("sends the arguments and resolves with the answer", async () => {
    const calls = fakeHost(async () => overview);
    const answer = await invoke("storage_overview", { sizes: true });
    expectTypeOf(answer).toEqualTypeOf<StorageOverview>();
    expect(answer).toEqual(overview);
    await invoke("storage_overview");
    expect(calls).toEqual([
      { cmd: "storage_overview", args: { sizes: true } },
      { cmd: "storage_overview", args: {} },
    ]);
  });

  it("takes only the registered commands with their own arguments", () => {
    expectTypeOf<CommandAnswer<"set_chat_pinned">>().toEqualTypeOf<null>();
    expectTypeOf<CommandAnswer<"plugin:app|version">>().toEqualTypeOf<string>();
    // Never called: the compiler is the test.
    const checks = () => {
      // @ts-expect-error not a command
      void invoke("storage_overvue");
      // @ts-expect-error a required argument left out
      void invoke("rename_chat", { chatId: "c" });
      // @ts-expect-error arguments are required
      void invoke("rename_chat");
      // @ts-expect-error a wrong type
      void invoke("set_chat_pinned", { chatId: "c", pinned: "yes" });
    };
    expect(typeof checks).toBe("function");
  });

  const failures: Array<[string, string, string]> = [
    ["storage_location_unknown:trash", "storage_location_unknown", "trash"],
    ["command_unanswered:the program dropped the call", "command_unanswered", "the program dropped the call"],
    ["invalid args `id` for command `storage_open_location`: invalid type: integer `3`, expected a string", "invalid_args",
      "invalid args `id` for command `storage_open_location`: invalid type: integer `3`, expected a string"],
    ["Command storage_open_location not found", "command_not_found", "Command storage_open_location not found"],
  ];
  it.each(failures)("rejects %s as a CommandError", async (text, code, detail) => {
    // The window shell rejects with the bare text.
    // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
    fakeHost(() => Promise.reject(text));
    const failed = invoke("storage_open_location", { id: "trash" });
    await expect(failed).rejects.toBeInstanceOf(CommandError);
    await expect(failed).rejects.toMatchObject({ command: "storage_open_location", code, detail, message: text });
  });

  it("rejects with a CommandError outside the app", async () => {
    await expect(invoke("clock_status")).rejects.toMatchObject({ command: "clock_status", code: "not_in_app" });
  });

  it("rejects with a CommandError when the host itself throws", async () => {
    fakeHost(() => {
      throw new TypeError("ipc.invoke is broken");
    });
    await expect(invoke("clock_status")).rejects.toMatchObject({ command: "clock_status", message: "ipc.invoke is broken" });
  });
});

describe("listen", () => {
  it("hands the payload to the handler and stops when asked", async () => {
    const handlers = new Map<string, (event: { event: string; payload: unknown }) => void>();
    const stopped: string[] = [];
    window.__ZEMBROOK_IPC__ = {
      invoke: async () => null,
      listen: async (event, handler) => {
        handlers.set(event, handler);
        return () => void stopped.push(event);
      },
    };
    const seen: string[] = [];
    const stop = await listen("desktop:turn_streamed", (chatId) => {
      expectTypeOf(chatId).toEqualTypeOf<string>();
      seen.push(chatId);
    });
    handlers.get("desktop:turn_streamed")?.({ event: "desktop:turn_streamed", payload: "chat_1" });
    stop();
    expect(seen).toEqual(["chat_1"]);
    expect(stopped).toEqual(["desktop:turn_streamed"]);
  });

  it("gives a stop that does nothing when the registration fails", async () => {
    const stop = await listen("desktop:turn_streamed", () => {});
    expect(() => stop()).not.toThrow();
  });
});
