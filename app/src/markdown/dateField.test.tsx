import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { addMonths, calendarPlacement, commitTypedDay, monthGrid, moveFocus, todayIso } from "./dateField";
import { ZbDateField, type ZbDateFieldProps } from "./ZbDateField";
import { ZbDialog } from "../menus/Zb";

beforeAll(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
});

describe("calendar rules", () => {
  test.each([
    ["2026-01-31", 1, "2026-02-28"],
    ["2024-01-31", 1, "2024-02-29"],
    ["2026-03-15", -12, "2025-03-15"],
    ["2026-12-31", 1, "2027-01-31"],
  ])("%s by %i months", (day, n, want) => {
    expect(addMonths(day, n)).toBe(want);
  });

  // 2026-03-04 is a Wednesday.
  test.each([
    ["ArrowLeft", false, 0, "2026-03-03"],
    ["ArrowDown", false, 0, "2026-03-11"],
    ["PageUp", true, 0, "2025-03-04"],
    ["Home", false, 0, "2026-03-01"],
    ["Home", false, 1, "2026-03-02"],
    ["End", false, 1, "2026-03-08"],
    ["x", false, 0, null],
  ])("%s (shift %s, week from %i)", (key, shiftKey, first, want) => {
    expect(moveFocus("2026-03-04", { key, shiftKey }, first)).toBe(want);
  });

  test("six weeks from the locale's first weekday", () => {
    const sunday = monthGrid("2026-03-20", 0);
    const monday = monthGrid("2026-03-20", 1);
    expect([sunday.length, sunday[0], sunday[41], monday[0]]).toEqual([42, "2026-03-01", "2026-04-11", "2026-02-23"]);
  });

  test.each([
    ["room below", { left: 100, top: 100, bottom: 130 }, { left: 100, top: 134 }],
    ["little room below, more above", { left: 100, top: 600, bottom: 630 }, { left: 100, top: 600 - 4 - 330 }],
    ["near the right edge", { left: 900, top: 100, bottom: 130 }, { left: 1000 - 8 - 260, top: 134 }],
    ["near the left edge", { left: 2, top: 100, bottom: 130 }, { left: 8, top: 134 }],
  ])("placement: %s", (_n, field, want) => {
    expect(calendarPlacement(field, { width: 1000, height: 800 }, 260, 330)).toEqual(want);
  });

  test.each([
    ["2026-01-09", { min: "2026-01-10", max: null }, { kind: "error", message: "Pick a day on or after Jan 10, 2026." }],
    ["jan 31 2027", { min: null, max: "2026-12-31" }, { kind: "error", message: "Pick a day on or before Dec 31, 2026." }],
    ["feb 30", { min: null, max: null }, { kind: "error", message: "Type a date like Mar 5, 2026." }],
    ["  ", { min: "2026-01-10", max: null }, { kind: "value", day: null }],
    ["3/7", { min: null, max: null }, { kind: "value", day: "2026-03-07" }],
  ])("typed %j", (text, bounds, want) => {
    expect(commitTypedDay(text, { value: "2026-03-05T10:00", today: "2025-07-01", locale: "en-US", ...bounds })).toEqual(want);
  });
});

describe("the field", () => {
  let root: Root | null = null;
  let host: HTMLElement | null = null;
  afterEach(() => {
    act(() => root?.unmount());
    host?.remove();
    root = null;
  });

  function mount(props: Partial<ZbDateFieldProps>, start = "") {
    const onChange = vi.fn();
    function Owner() {
      const [value, setValue] = useState(start);
      return (
        <ZbDateField
          label="Launch day"
          locale="en-US"
          {...props}
          value={value}
          onChange={(v) => {
            onChange(v);
            setValue(v);
          }}
        />
      );
    }
    host = document.body.appendChild(document.createElement("div"));
    root = createRoot(host);
    act(() => root!.render(<Owner />));
    const day = host.querySelector<HTMLInputElement>("input")!;
    return { onChange, day, time: host.querySelectorAll<HTMLInputElement>("input")[1] ?? null };
  }

  // React reads a typed value through the prototype's setter.
  // eslint-disable-next-line @typescript-eslint/unbound-method
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  const type = (input: HTMLInputElement, text: string) =>
    act(() => {
      setValue.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  const key = (el: Element, k: string, shiftKey = false) =>
    act(() => {
      el.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true }));
    });

  test("a typed day is committed on Enter with the default time, and shown in the user's words", () => {
    const f = mount({ time: true, defaultTime: "09:00" });
    type(f.day, "3/4/2027");
    key(f.day, "Enter");
    expect(f.onChange).toHaveBeenLastCalledWith("2027-03-04T09:00");
    expect([f.day.value, f.time?.value]).toEqual(["Mar 4, 2027", "9:00 AM"]);
  });

  test("a day out of bounds stays on the field as an error and never reaches the owner", () => {
    const f = mount({ min: "2026-01-10" });
    type(f.day, "2026-01-09");
    key(f.day, "Enter");
    expect(f.onChange).not.toHaveBeenCalled();
    expect(host!.querySelector("[role=alert]")?.textContent).toBe("Pick a day on or after Jan 10, 2026.");
    expect(f.day.getAttribute("aria-invalid")).toBe("true");
    type(f.day, "");
    key(f.day, "Enter");
    expect(host!.querySelector("[role=alert]")).toBeNull();
  });

  test("a time typed before any day is kept for the day picked in the calendar", () => {
    const f = mount({ time: true, min: "2026-03-01", max: "2026-03-31" }, "");
    type(f.time, "7.15pm");
    key(f.time, "Enter");
    expect(f.onChange).not.toHaveBeenCalled();
    type(f.time, "25:00");
    key(f.time, "Enter");
    expect(host!.querySelector("[role=alert]")?.textContent).toBe("Type a time like 9:30 AM.");
    type(f.time, "7.15pm");
    key(f.time, "Enter");
    key(f.day, "ArrowDown");
    const calendar = document.querySelector("[role=dialog][aria-label=Calendar]")!;
    expect(calendar).not.toBeNull();
    // The calendar starts at today moved inside the bounds.
    const start = todayIso() < "2026-03-01" ? "2026-03-01" : todayIso() > "2026-03-31" ? "2026-03-31" : todayIso();
    expect(document.activeElement?.getAttribute("data-day")).toBe(start);
    // A day outside the bounds does nothing.
    act(() => {
      calendar.querySelector<HTMLButtonElement>('[data-day="2026-04-01"]')?.click();
    });
    expect(f.onChange).not.toHaveBeenCalled();
    act(() => {
      calendar.querySelector<HTMLButtonElement>('[data-day="2026-03-12"]')?.focus();
    });
    key(document.activeElement!, "Home");
    key(document.activeElement!, "Enter");
    expect(f.onChange).toHaveBeenLastCalledWith("2026-03-08T19:15");
    expect(document.querySelector("[aria-label=Calendar]")).toBeNull();
    expect(document.activeElement).toBe(f.day);
  });

  test("Escape closes the calendar and gives focus back to the field", () => {
    const f = mount({}, "2026-03-05");
    act(() => {
      f.day.click();
    });
    const calendar = document.querySelector("[aria-label=Calendar]")!;
    expect(document.activeElement?.getAttribute("data-day")).toBe("2026-03-05");
    key(calendar.querySelector("[data-day]")!, "PageDown");
    expect(document.activeElement?.getAttribute("data-day")).toBe("2026-04-05");
    key(document.activeElement!, "Escape");
    expect(document.querySelector("[aria-label=Calendar]")).toBeNull();
    expect(document.activeElement).toBe(f.day);
    expect(f.onChange).not.toHaveBeenCalled();
  });
});

test("inside a dialog the calendar lives in the dialog's layer", () => {
  const host = document.body.appendChild(document.createElement("div"));
  const root = createRoot(host);
  act(() =>
    root.render(
      <ZbDialog open onOpenChange={() => {}} title="Plan">
        <ZbDateField label="Launch day" locale="en-US" value="2026-03-05" onChange={() => {}} />
      </ZbDialog>,
    ),
  );
  const dialog = document.querySelector<HTMLElement>("[role=dialog]")!;
  act(() => {
    dialog.querySelector<HTMLButtonElement>("button[aria-label='Choose a date']")?.click();
  });
  expect(document.querySelector("[aria-label=Calendar]")?.parentElement).toBe(dialog);
  act(() => root.unmount());
  host.remove();
});
