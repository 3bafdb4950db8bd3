// The one control for typing or picking a day, and a time where asked. It
// never hands its owner an invalid day: the error stays on the field until
// the text is fixed or cleared.
import { useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import { createPortal } from "react-dom";
import { TEXT } from "../text/text";
import { formatDay, parseTypedTime } from "./dateParse";
import { addMonths, calendarPlacement, clampDay, commitTypedDay, dayOf, firstDayOfWeek, formatTime, monthGrid, moveFocus, timeExample, timeOf, todayIso } from "./dateField";

const CALENDAR_WIDTH = 260;
const CALENDAR_HEIGHT = 330;

export type ZbDateFieldProps = {
  label: string;
  hiddenLabel?: boolean;
  value: string;
  onChange: (value: string) => void;
  min?: string;
  max?: string;
  time?: boolean;
  defaultTime?: string | ((day: string) => string);
  help?: string;
  error?: string | null;
  placeholder?: string;
  size?: "sm" | "md";
  disabledReason?: string | null;
  locale?: string;
};

export function ZbDateField(props: ZbDateFieldProps) {
  const { label, hiddenLabel, value, onChange, time = false, help, size = "md", locale } = props;
  const W = TEXT.dateField;
  const min = dayOf(props.min);
  const max = dayOf(props.max);
  const today = todayIso();
  const valueDay = dayOf(value);
  const id = useId();
  const input = useRef<HTMLInputElement>(null);
  const wrap = useRef<HTMLDivElement>(null);
  const [typing, setTyping] = useState<string | null>(null);
  const [typingTime, setTypingTime] = useState<string | null>(null);
  const [rememberedTime, setRememberedTime] = useState<string | null>(null);
  const [ownError, setOwnError] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [focusDay, setFocusDay] = useState(today);
  const disabled = (props.disabledReason ?? null) !== null;

  const timeFor = (day: string) => timeOf(value) ?? rememberedTime ?? (typeof props.defaultTime === "function" ? props.defaultTime(day) : (props.defaultTime ?? "00:00"));
  const give = (day: string | null) => {
    setTyping(null);
    setOwnError(null);
    onChange(day === null ? "" : time ? `${day}T${timeFor(day)}` : day);
  };
  const commitDay = () => {
    if (typing === null) return;
    const r = commitTypedDay(typing, { value: valueDay, min, max, today, locale });
    if (r.kind === "error") setOwnError(r.message);
    else give(r.day);
  };
  const commitTime = () => {
    if (typingTime === null) return;
    const t = parseTypedTime(typingTime);
    if (t === null) {
      setOwnError(W.invalidTime(timeExample(locale)));
      return;
    }
    setTypingTime(null);
    setOwnError(null);
    if (valueDay) onChange(`${valueDay}T${t}`);
    else setRememberedTime(t);
  };
  const openCalendar = () => {
    if (disabled || open) return;
    const typed = typing !== null ? commitTypedDay(typing, { value: valueDay, min: null, max: null, today, locale }) : null;
    const start = typed?.kind === "value" && typed.day ? typed.day : (valueDay ?? today);
    setFocusDay(clampDay(start, min, max));
    setOpen(true);
  };
  const closeCalendar = (refocus: boolean) => {
    setOpen(false);
    if (refocus) input.current?.focus();
  };

  const shownTime = typingTime ?? (timeOf(value) ? formatTime(timeOf(value)!, locale) : "");
  const timePlaceholder = formatTime(valueDay ? timeFor(valueDay) : (rememberedTime ?? (typeof props.defaultTime === "string" ? props.defaultTime : "00:00")), locale);
  const error = props.error ?? ownError;
  const describedBy = [error ? `${id}-error` : null, help || disabled ? `${id}-help` : null].filter(Boolean).join(" ") || undefined;

  return (
    <div className={`zb-date-field zb-date-${size}`} ref={wrap}>
      <label htmlFor={`${id}-day`} className={hiddenLabel ? "zb-hidden" : "zb-field-label"}>
        {label}
      </label>
      <div className="zb-row zb-date-inputs">
        <input
          ref={input}
          id={`${id}-day`}
          className="zb-input zb-date-day"
          value={typing ?? (valueDay ? formatDay(valueDay, locale) : "")}
          placeholder={props.placeholder ?? W.placeholder(formatDay(clampDay(today, min, max), locale))}
          disabled={disabled}
          title={props.disabledReason ?? undefined}
          aria-invalid={error ? true : undefined}
          aria-describedby={describedBy}
          aria-haspopup="dialog"
          aria-expanded={open}
          onChange={(e) => setTyping(e.target.value)}
          onClick={openCalendar}
          onBlur={commitDay}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              commitDay();
            } else if (e.key === "ArrowDown") {
              e.preventDefault();
              openCalendar();
            } else if (e.key === "Escape" && open) {
              e.preventDefault();
              closeCalendar(false);
            }
          }}
        />
        <button type="button" className="zb-icon-button zb-date-button" aria-label={W.chooseDate} title={W.chooseDate} disabled={disabled} onClick={() => (open ? closeCalendar(true) : openCalendar())}>
          <svg viewBox="0 0 16 16" width="14" height="14" aria-hidden="true">
            <rect x="2" y="3" width="12" height="11" rx="2" fill="none" stroke="currentColor" strokeWidth="1.2" />
            <path d="M2 6.5h12M5 1.5v3M11 1.5v3" stroke="currentColor" strokeWidth="1.2" />
          </svg>
        </button>
        {time && (
          <input
            className="zb-input zb-date-time"
            style={{ width: size === "sm" ? 84 : 96 }}
            aria-label={label}
            value={shownTime}
            placeholder={timePlaceholder}
            disabled={disabled}
            aria-invalid={error ? true : undefined}
            aria-describedby={describedBy}
            onChange={(e) => setTypingTime(e.target.value)}
            onBlur={commitTime}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                commitTime();
              }
            }}
          />
        )}
      </div>
      {error && (
        <p id={`${id}-error`} className="zb-danger-text" role="alert">
          {error}
        </p>
      )}
      {(help || disabled) && (
        <p id={`${id}-help`} className="zb-muted zb-date-help">
          {props.disabledReason ?? help}
        </p>
      )}
      {open && (
        <Calendar
          anchor={wrap}
          focusDay={focusDay}
          setFocusDay={setFocusDay}
          valueDay={valueDay}
          today={today}
          min={min}
          max={max}
          locale={locale}
          onPick={(day) => {
            give(day);
            closeCalendar(true);
          }}
          onClose={closeCalendar}
        />
      )}
    </div>
  );
}

function Calendar({
  anchor,
  focusDay,
  setFocusDay,
  valueDay,
  today,
  min,
  max,
  locale,
  onPick,
  onClose,
}: {
  anchor: RefObject<HTMLDivElement | null>;
  focusDay: string;
  setFocusDay: (day: string) => void;
  valueDay: string | null;
  today: string;
  min: string | null;
  max: string | null;
  locale?: string;
  onPick: (day: string | null) => void;
  onClose: (refocus: boolean) => void;
}) {
  const W = TEXT.dateField;
  const box = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  const first = firstDayOfWeek(locale);
  const inBounds = (d: string) => (!min || d >= min) && (!max || d <= max);
  // Inside a dialog the calendar lives in the dialog's layer, so the
  // dialog's focus trap and pointer guard let it work.
  const host = anchor.current?.closest<HTMLElement>("[role=dialog],[role=alertdialog]") ?? document.body;

  useLayoutEffect(() => {
    const place = () => {
      const field = anchor.current?.querySelector(".zb-date-inputs")?.getBoundingClientRect();
      if (!field) return;
      const p = calendarPlacement(field, { width: window.innerWidth, height: window.innerHeight }, CALENDAR_WIDTH, box.current?.offsetHeight || CALENDAR_HEIGHT);
      // A transformed dialog is the containing block of fixed children.
      const origin = host === document.body || getComputedStyle(host).transform === "none" ? { left: 0, top: 0 } : host.getBoundingClientRect();
      setAt({ left: p.left - origin.left, top: p.top - origin.top });
    };
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchor, host]);

  useEffect(() => {
    box.current?.querySelector<HTMLButtonElement>(`[data-day="${focusDay}"]`)?.focus();
  }, [focusDay]);

  useEffect(() => {
    const down = (e: PointerEvent) => {
      const t = e.target as Node | null;
      if (t && (anchor.current?.contains(t) || box.current?.contains(t))) return;
      onClose(false);
    };
    document.addEventListener("pointerdown", down, true);
    return () => document.removeEventListener("pointerdown", down, true);
  }, [anchor, onClose]);

  const days = monthGrid(focusDay, first);
  const month = focusDay.slice(0, 7);
  const [y, m] = month.split("-").map(Number);
  const title = new Intl.DateTimeFormat(locale, { month: "long", year: "numeric", timeZone: "UTC" }).format(new Date(Date.UTC(y, m - 1, 1)));
  const dayName = (d: string, weekday: "narrow" | "long") => new Intl.DateTimeFormat(locale, { weekday, timeZone: "UTC" }).format(new Date(`${d}T00:00:00Z`));
  const fullName = (d: string) => new Intl.DateTimeFormat(locale, { dateStyle: "full", timeZone: "UTC" }).format(new Date(`${d}T00:00:00Z`));

  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Escape") {
      e.preventDefault();
      e.stopPropagation();
      onClose(true);
      return;
    }
    if (e.key === "Tab") {
      const buttons = [...(box.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])") ?? [])].filter((b) => b.tabIndex >= 0);
      const i = buttons.indexOf(document.activeElement as HTMLButtonElement);
      const next = buttons[(i + (e.shiftKey ? -1 : 1) + buttons.length) % buttons.length];
      e.preventDefault();
      next?.focus();
      return;
    }
    const onDay = (e.target as HTMLElement).dataset.day !== undefined;
    if (!onDay) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      if (inBounds(focusDay)) onPick(focusDay);
      return;
    }
    const to = moveFocus(focusDay, e, first);
    if (to === null) return;
    e.preventDefault();
    setFocusDay(to);
  };

  return createPortal(
    <div
      ref={box}
      role="dialog"
      aria-modal={false}
      aria-label={W.calendar}
      className="zb-calendar"
      style={{ position: "fixed", left: at?.left ?? 0, top: at?.top ?? 0, width: CALENDAR_WIDTH, visibility: at ? "visible" : "hidden" }}
      onKeyDown={onKey}
    >
      <div className="zb-row zb-calendar-head">
        <button type="button" className="zb-icon-button" aria-label={W.previousMonth} title={W.previousMonth} onClick={() => setFocusDay(addMonths(focusDay, -1))}>
          ‹
        </button>
        <strong className="zb-grow" aria-live="polite">
          {title}
        </strong>
        <button type="button" className="zb-icon-button" aria-label={W.nextMonth} title={W.nextMonth} onClick={() => setFocusDay(addMonths(focusDay, 1))}>
          ›
        </button>
      </div>
      <table className="zb-calendar-grid">
        <thead>
          <tr>
            {days.slice(0, 7).map((d) => (
              <th key={d} scope="col" abbr={dayName(d, "long")}>
                <span aria-hidden>{dayName(d, "narrow")}</span>
                <span className="zb-hidden">{dayName(d, "long")}</span>
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {[0, 1, 2, 3, 4, 5].map((w) => (
            <tr key={w}>
              {days.slice(w * 7, w * 7 + 7).map((d) => {
                const ok = inBounds(d);
                const classes = ["zb-calendar-day", d.slice(0, 7) !== month ? "zb-calendar-other" : "", d === today ? "zb-calendar-today" : "", d === valueDay ? "zb-calendar-value" : "", ok ? "" : "zb-calendar-out"];
                return (
                  <td key={d}>
                    <button
                      type="button"
                      data-day={d}
                      tabIndex={d === focusDay ? 0 : -1}
                      className={classes.filter(Boolean).join(" ")}
                      aria-label={fullName(d)}
                      aria-pressed={d === valueDay}
                      aria-current={d === today ? "date" : undefined}
                      aria-disabled={ok ? undefined : true}
                      onFocus={() => d !== focusDay && setFocusDay(d)}
                      onClick={() => ok && onPick(d)}
                    >
                      {Number(d.slice(8))}
                    </button>
                  </td>
                );
              })}
            </tr>
          ))}
        </tbody>
      </table>
      <div className="zb-row zb-end">
        {inBounds(today) && (
          <button type="button" className="zb-button zb-small" onClick={() => onPick(today)}>
            {W.today}
          </button>
        )}
        {valueDay && (
          <button type="button" className="zb-button zb-small" onClick={() => onPick(null)}>
            {W.clear}
          </button>
        )}
      </div>
    </div>,
    host,
  );
}
