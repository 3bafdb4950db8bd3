import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, expect, test, vi } from "vitest";
import { Composer, type ComposerProps } from "./Composer";

beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

function mount(over: Partial<ComposerProps>) {
  const onSend = vi.fn();
  const props: ComposerProps = {
    text: "Hello",
    onText: () => {},
    running: false,
    cancelling: false,
    asking: false,
    mode: "build",
    queue: { messages: [], joining: [], paused: null, sendNowId: null, inFlight: false },
    parked: null,
    parkedChatTitle: null,
    notice: null,
    onSend,
    onSendIntoTurn: () => {},
    onStop: () => {},
    onToggleMode: () => {},
    onPick: () => {},
    onSubmitQuestion: () => {},
    onRecall: () => null,
    onQueue: { remove: () => {}, move: () => {}, sendNow: () => {}, resume: () => {}, joinFirst: () => {} },
    onParked: { open: () => {}, sendNow: () => {}, cancel: () => {} },
    ...over,
  };
  const el = document.createElement("div");
  document.body.append(el);
  root = createRoot(el);
  act(() => root!.render(<Composer {...props} />));
  const box = el.querySelector("textarea")!;
  const enter = () => act(() => void box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
  return { el, box, onSend, enter };
}

test.each([
  ["not ready", { disabled: true }, "Not ready to send yet", "Not ready to send yet"],
  ["a send starting", { starting: true }, null, undefined],
])("Send is held while %s", (_name, over, said, title) => {
  const c = mount(over);
  c.enter();
  expect(c.onSend).not.toHaveBeenCalled();
  const status = c.el.querySelector("[role=status]")?.textContent ?? null;
  expect(status).toBe(said);
  const button = c.el.querySelector(".zb-primary")!;
  expect(button.getAttribute("aria-disabled")).toBe("true");
  expect(button.getAttribute("title") ?? undefined).toBe(title);
});

test.each([
  ["idle", {}, "Ask for a change…"],
  ["after a run", { afterRun: true }, "Ask for a change…"],
  ["in the dock away from its window", { dockAway: true }, "Click here or press Ctrl+Alt+I to type"],
  ["in the dock away, after a run", { dockAway: true, afterRun: true }, "Ask for a change… (Ctrl+Alt+I)"],
  ["with a suggestion", { suggestion: "Add a boss" }, "Add a boss"],
  ["while a turn runs", { running: true, dockAway: true, suggestion: "Add a boss" }, "Enter queues · Ctrl+Enter sends now"],
  ["while a question waits", { running: true, asking: true, afterRun: true }, "Answer, or say what to do instead…"],
])("placeholder %s", (_name, over, want) => {
  const c = mount({ text: "", ...over });
  expect(c.box.placeholder).toBe(want);
});

test("an attachment cannot be removed while the send starts", () => {
  const onRemoveAttachment = vi.fn();
  const c = mount({ starting: true, attachments: [{ path: "/s/a.png", kind: "image", displayName: "a.png", byteLength: 3 }], onRemoveAttachment });
  const x = c.el.querySelector<HTMLButtonElement>(".zb-chip-x")!;
  expect(x.title).toBe("Wait for Zembrook to finish");
  act(() => x.click());
  expect(onRemoveAttachment).not.toHaveBeenCalled();
});

test.each([
  ["PageDown", 1],
  ["PageUp", -1],
])("%s in an empty box turns the open question's page", (key, by) => {
  const onQuestionPage = vi.fn();
  const c = mount({ text: "", asking: true, running: true, onQuestionPage });
  act(() => void c.box.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
  expect(onQuestionPage).toHaveBeenCalledWith(by);
});
