// The settings dialog's row kinds: a switch, a segmented choice and a list
// choice, each over one read and one write (useSettingRow), and the frame
// every row shares.
import { createContext, useCallback, useContext, useId, useState, type ReactNode } from "react";
import { TEXT } from "../text/text";
import type { LocalSync } from "../ipc/localSync";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { useSettingRow, type RowValue, type SettingsReads } from "./useSettingRow";

export type SettingsEnv = {
  sync: LocalSync;
  reads: SettingsReads;
  state: ControllerState;
  controller: DesktopLocalController;
  browserTab: boolean;
  windowsLike: boolean;
  // Product events named after the row and its new value.
  report: (eventName: string) => void;
  // A failure of a storage or Godot row with no sentence of its own, as
  // "desktop.action_failed" without detail.
  reportFailure: (action: string, error: unknown) => void;
  close: () => void;
  openSection: (section: string) => void;
};

export const SettingsContext = createContext<SettingsEnv | null>(null);

export function useSettings(): SettingsEnv {
  const env = useContext(SettingsContext);
  if (!env) throw new Error("settings rows need the settings dialog");
  return env;
}

export function RowNote<T>({ value, failed, failedText }: { value: RowValue<T>; failed: boolean; failedText?: string }) {
  const S = TEXT.desktopSettings;
  if (value.kind === "reading") return <span className="zb-muted">{S.reading}</span>;
  if (value.kind === "unread") return <span className="zb-danger-text">{S.unread}</span>;
  if (failed) return <span className="zb-danger-text" role="alert">{failedText ?? S.notKept}</span>;
  return null;
}

export function SettingRow({ label, labelId, detail, notes, children }: { label: ReactNode; labelId?: string; detail?: ReactNode; notes?: ReactNode; children?: ReactNode }) {
  return (
    <div className="zb-setting">
      <div>
        <div id={labelId}>{label}</div>
        {detail ? <div className="zb-muted">{detail}</div> : null}
        {notes}
      </div>
      {children ? <div className="zb-row">{children}</div> : null}
    </div>
  );
}

export function SwitchControl({ label, on, disabled, onChange }: { label: string; on: boolean; disabled?: boolean; onChange: (on: boolean) => void }) {
  return (
    <button type="button" role="switch" aria-label={label} aria-checked={on} disabled={disabled} className="zb-switch" onClick={() => onChange(!on)}>
      <span />
    </button>
  );
}

export function Switch({ label, detail, event, read, write }: { label: string; detail: string; event: string; read: () => Promise<boolean>; write: (v: boolean) => Promise<unknown> }) {
  const env = useSettings();
  const row = useSettingRow(read, write);
  const on = row.value.kind === "value" && row.value.value;
  return (
    <SettingRow label={label} detail={detail} notes={<RowNote value={row.value} failed={row.failed} />}>
      <SwitchControl
        label={label}
        on={on}
        disabled={row.value.kind !== "value"}
        onChange={(next) => {
          row.change(next);
          env.report(`${event}_${next ? "on" : "off"}`);
        }}
      />
    </SettingRow>
  );
}

export type Option<T> = { value: T; label: string; detail?: string };

// `attr` names a data attribute that carries each option's value.
export function Segmented<T extends string>({ labelId, options, current, disabled, attr, onChange }: { labelId: string; options: Option<T>[]; current: T | null; disabled?: boolean; attr?: string; onChange: (v: T) => void }) {
  return (
    <div role="radiogroup" aria-labelledby={labelId} className="zb-segmented">
      {options.map((o) => (
        <button key={o.value} type="button" role="radio" aria-checked={current === o.value} disabled={disabled || current === null} {...(attr ? { [attr]: o.value } : {})} onClick={() => current !== o.value && onChange(o.value)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}

// A segmented choice over one setting. `note` adds a line from the last
// write's answer; `failedText` replaces the general failure line.
export function Choice<T extends string>({
  label,
  event,
  options,
  read,
  write,
  failedText,
  note,
}: {
  label: string;
  event: string;
  options: Option<T>[];
  read: () => Promise<T>;
  write: (v: T) => Promise<unknown>;
  failedText?: string;
  note?: (answer: unknown) => string | null;
}) {
  const env = useSettings();
  const id = useId();
  const row = useSettingRowWithNote(read, write, note);
  const current = row.value.kind === "value" ? row.value.value : null;
  const detail = options.find((o) => o.value === current)?.detail;
  return (
    <SettingRow
      label={label}
      labelId={id}
      detail={detail}
      notes={
        <>
          <RowNote value={row.value} failed={row.failed} failedText={failedText} />
          {row.note && !row.failed ? <span className="zb-muted">{row.note}</span> : null}
        </>
      }
    >
      <Segmented
        labelId={id}
        options={options}
        current={current}
        onChange={(v) => {
          row.change(v);
          env.report(`${event}_${v}`);
        }}
      />
    </SettingRow>
  );
}

function useSettingRowWithNote<T>(read: () => Promise<T>, write: (v: T) => Promise<unknown>, note?: (answer: unknown) => string | null) {
  const [line, setLine] = useState<string | null>(null);
  const onWritten = useCallback((_v: T, answer: unknown) => setLine(note ? note(answer) : null), [note]);
  const row = useSettingRow(read, write, onWritten);
  const change = useCallback(
    (v: T) => {
      setLine(null);
      row.change(v);
    },
    [row],
  );
  return { ...row, change, note: line };
}

// A drop-down choice over one setting.
export function SelectChoice<T extends string>({
  label,
  detail,
  event,
  options,
  value,
  disabled,
  notes,
  onChange,
}: {
  label: string;
  detail?: string;
  event: string;
  options: Option<T>[];
  value: T | null;
  disabled?: boolean;
  notes?: ReactNode;
  onChange: (v: T) => void;
}) {
  const env = useSettings();
  return (
    <SettingRow label={label} detail={detail} notes={notes}>
      <select
        aria-label={label}
        className="zb-select"
        value={value ?? ""}
        disabled={disabled || value === null}
        onChange={(e) => {
          const v = e.target.value as T;
          onChange(v);
          env.report(`${event}_${v === "" ? "default" : v}`);
        }}
      >
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </SettingRow>
  );
}
