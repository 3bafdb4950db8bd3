import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { ShellIpc } from "../host/globals";
import type { ProjectCard } from "./generated/commands";
import { useCommand, useEvent, type CommandState } from "./hooks";
import { scaled } from "../../build-support/testTime.mjs";

beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

// Vitest's own 1 s is too short for the first render when the machine is
// busy; the deadline stays, only longer.
const WAIT = { timeout: scaled(10_000) };

type Handler = (event: { event: string; payload: unknown }) => void;

// A host whose calls and registrations answer when the test says so.
function controlledHost() {
  const calls: Array<{ cmd: string; args: unknown; answer: ReturnType<typeof deferred<unknown>> }> = [];
  const registrations: Array<{ event: string; handler: Handler; done: ReturnType<typeof deferred<void>> }> = [];
  const unlistened: string[] = [];
  const ipc: ShellIpc = {
    invoke: (cmd, args) => {
      const answer = deferred<unknown>();
      calls.push({ cmd, args, answer });
      return answer.promise;
    },
    listen: async (event, handler) => {
      const done = deferred<void>();
      registrations.push({ event, handler, done });
      await done.promise;
      // Like the shell's own, this stop does not keep the handler from being called.
      return () => void unlistened.push(event);
    },
  };
  window.__ZEMBROOK_IPC__ = ipc;
  return { calls, registrations, unlistened };
}

let root: Root | null = null;
function mount(element: React.ReactNode) {
  const container = document.createElement("div");
  root = createRoot(container);
  act(() => root!.render(element));
  return (next: React.ReactNode) => act(() => root!.render(next));
}
function unmount() {
  act(() => root?.unmount());
  root = null;
}

afterEach(() => {
  if (root) unmount();
  delete window.__ZEMBROOK_IPC__;
});

describe("useCommand", () => {
  function Card({ folder, seen }: { folder: string; seen: Array<CommandState<ProjectCard | null>> }) {
    seen.push(useCommand("read_project_card", { folderPath: folder }));
    return null;
  }

  it("shows the answer of the latest arguments, not a late one of earlier arguments", async () => {
    const host = controlledHost();
    const seen: Array<CommandState<ProjectCard | null>> = [];
    const rerender = mount(<Card folder="/a" seen={seen} />);
    await vi.waitFor(() => expect(host.calls).toHaveLength(1), WAIT);
    rerender(<Card folder="/b" seen={seen} />);
    await vi.waitFor(() => expect(host.calls).toHaveLength(2), WAIT);
    expect(host.calls.map((c) => c.args)).toEqual([{ folderPath: "/a" }, { folderPath: "/b" }]);

    const b: ProjectCard = { name: "B", icon: null, engineSeries: "4.4", lastEditedMs: null };
    await act(async () => host.calls[1].answer.resolve(b));
    await act(async () => host.calls[0].answer.resolve({ name: "A", icon: null, engineSeries: null, lastEditedMs: null }));
    expect(seen.at(-1)).toEqual({ status: "answered", answer: b });
    expect(seen.some((s) => s.status === "answered" && s.answer?.name === "A")).toBe(false);
  });

  it("turns a failure into a CommandError state and drops what comes after unmounting", async () => {
    const host = controlledHost();
    const seen: Array<CommandState<ProjectCard | null>> = [];
    mount(<Card folder="/a" seen={seen} />);
    await vi.waitFor(() => expect(host.calls).toHaveLength(1), WAIT);
    await act(async () => host.calls[0].answer.reject("project_folder_missing:/a"));
    expect(seen.at(-1)).toMatchObject({ status: "failed", error: { code: "project_folder_missing", detail: "/a" } });

    unmount();
    mount(<Card folder="/b" seen={seen} />);
    await vi.waitFor(() => expect(host.calls).toHaveLength(2), WAIT);
    const rendered = seen.length;
    unmount();
    await act(async () => host.calls[1].answer.resolve(null));
    expect(seen).toHaveLength(rendered);
  });
});

describe("useEvent", () => {
  function Listener({ tag, heard }: { tag: string; heard: string[] }) {
    useEvent("desktop:turn_streamed", (chatId) => heard.push(`${tag}:${chatId}`));
    return null;
  }

  it("calls the newest handler, and stops listening on unmount", async () => {
    const host = controlledHost();
    const heard: string[] = [];
    const rerender = mount(<Listener tag="first" heard={heard} />);
    await vi.waitFor(() => expect(host.registrations).toHaveLength(1), WAIT);
    await act(async () => host.registrations[0].done.resolve());
    const emit = (chatId: string) => host.registrations[0].handler({ event: "desktop:turn_streamed", payload: chatId });

    emit("c1");
    rerender(<Listener tag="second" heard={heard} />);
    emit("c2");
    expect(host.registrations).toHaveLength(1);

    unmount();
    expect(host.unlistened).toEqual(["desktop:turn_streamed"]);
    emit("c3");
    expect(heard).toEqual(["first:c1", "second:c2"]);
  });

  it("undoes a registration that completes after the component is gone", async () => {
    const host = controlledHost();
    const heard: string[] = [];
    mount(<Listener tag="only" heard={heard} />);
    await vi.waitFor(() => expect(host.registrations).toHaveLength(1), WAIT);
    unmount();
    expect(host.unlistened).toEqual([]);
    await act(async () => host.registrations[0].done.resolve());
    await vi.waitFor(() => expect(host.unlistened).toEqual(["desktop:turn_streamed"]), WAIT);
    host.registrations[0].handler({ event: "desktop:turn_streamed", payload: "late" });
    expect(heard).toEqual([]);
  });
});
