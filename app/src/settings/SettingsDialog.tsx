// The settings dialog: sections on the left, rows on the right.
import { useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import { choosePreference, currentPreference, type ThemePreference } from "../host/theme";
import { useSettingRow, type RowValue } from "./useSettingRow";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { accountPanel } from "../account/rules";

export type SettingsSection = "general" | "chat" | "privacy" | "account";

function RowNote<T>({ value, failed }: { value: RowValue<T>; failed: boolean }) {
  const S = TEXT.desktopSettings;
  if (value.kind === "reading") return <span className="zb-muted">{S.reading}</span>;
  if (value.kind === "unread") return <span className="zb-danger-text">{S.unread}</span>;
  if (failed) return <span className="zb-danger-text" role="alert">{S.notKept}</span>;
  return null;
}

function Switch({ label, detail, read, write }: { label: string; detail: string; read: () => Promise<boolean>; write: (v: boolean) => Promise<unknown> }) {
  const row = useSettingRow(read, write);
  const on = row.value.kind === "value" && row.value.value;
  return (
    <div className="zb-setting">
      <div>
        <div>{label}</div>
        <div className="zb-muted">{detail}</div>
        <RowNote value={row.value} failed={row.failed} />
      </div>
      <button
        type="button"
        role="switch"
        aria-label={label}
        aria-checked={on}
        disabled={row.value.kind !== "value"}
        className="zb-switch"
        onClick={() => row.change(!on)}
      >
        <span />
      </button>
    </div>
  );
}

function Choice<T extends string>({ label, options, read, write }: { label: string; options: { value: T; label: string; detail?: string }[]; read: () => Promise<T>; write: (v: T) => Promise<unknown> }) {
  const row = useSettingRow(read, write);
  const current = row.value.kind === "value" ? row.value.value : null;
  const detail = options.find((o) => o.value === current)?.detail;
  return (
    <div className="zb-setting">
      <div>
        <div id={`zb-choice-${label}`}>{label}</div>
        {detail && <div className="zb-muted">{detail}</div>}
        <RowNote value={row.value} failed={row.failed} />
      </div>
      <div role="radiogroup" aria-labelledby={`zb-choice-${label}`} className="zb-segmented">
        {options.map((o) => (
          <button key={o.value} type="button" role="radio" aria-checked={current === o.value} disabled={current === null} onClick={() => row.change(o.value)}>
            {o.label}
          </button>
        ))}
      </div>
    </div>
  );
}

const boolOr = (fallback: boolean) => (v: unknown) => (typeof v === "boolean" ? v : fallback);

function General({ sync, browserTab }: { sync: LocalSync; browserTab: boolean }) {
  const S = TEXT.desktopSettings;
  const [theme, setTheme] = useState<ThemePreference>(() => currentPreference());
  const themes: [ThemePreference, string][] = [["light", S.light], ["dark", S.dark], ["system", S.system]];
  return (
    <>
      <div className="zb-setting">
        <div id="zb-appearance">{S.appearance}</div>
        <div role="radiogroup" aria-labelledby="zb-appearance" className="zb-segmented">
          {themes.map(([v, l]) => (
            <button
              key={v}
              type="button"
              role="radio"
              aria-checked={theme === v}
              data-zb-theme-set={v}
              onClick={() => {
                choosePreference(v);
                setTheme(v);
              }}
            >
              {l}
            </button>
          ))}
        </div>
      </div>
      <Switch
        label={S.chatSounds}
        detail={S.chatSoundsDetail}
        read={() => sync.invoke("chat_sounds_setting").then((v) => v !== false)}
        write={(on) => sync.invoke("set_chat_sounds", { on })}
      />
      {!browserTab && (
        <Choice
          label={S.onCloseDuringTurn}
          options={[
            { value: "ask", label: S.closeAsk, detail: S.closeAskDetail },
            { value: "keep", label: S.closeKeep, detail: S.closeKeepDetail },
            { value: "quit", label: S.closeQuit, detail: S.closeQuitDetail },
          ]}
          read={() => sync.invoke("close_during_turn_setting").then((v) => (v === "keep" || v === "quit" ? v : "ask"))}
          write={(choice) => sync.invoke("set_close_during_turn", { choice })}
        />
      )}
    </>
  );
}

function Privacy({ sync }: { sync: LocalSync }) {
  const S = TEXT.desktopSettings;
  return (
    <Switch
      label={S.usageData}
      detail={S.usageDataDetail}
      read={() => sync.invoke("usage_data_setting").then(boolOr(false)).then((v) => v === true)}
      write={(on) => sync.invoke("set_usage_data", { on })}
    />
  );
}

function Account({ state, controller }: { state: ControllerState; controller: DesktopLocalController }) {
  const A = TEXT.account;
  const panel = accountPanel(state.account.status, state.account.identity, state.account.session);
  const [line, setLine] = useState<string | null>(null);
  if (panel.guest)
    return (
      <div className="zb-setting">
        <div>
          <div>{A.guestAccount}</div>
          <div className="zb-muted">{A.guestRowLine}</div>
        </div>
        <div className="zb-row">
          <button type="button" className="zb-button" onClick={() => void controller.signIn("account_menu")}>
            {A.signIn}
          </button>
          <button type="button" className="zb-button zb-primary" onClick={() => void controller.signIn("account_menu")}>
            {A.saveAccount}
          </button>
        </div>
      </div>
    );
  return (
    <div className="zb-setting">
      <div>
        <div>{panel.title}</div>
        <div className="zb-muted">{A.signOutLine}</div>
        {line && <div className="zb-danger-text">{line}</div>}
      </div>
      <button type="button" className="zb-button" onClick={() => void controller.signOut().then(setLine)}>
        {A.signOut}
      </button>
    </div>
  );
}

export function SettingsDialog({
  open,
  section,
  onSection,
  onClose,
  sync,
  state,
  controller,
}: {
  open: boolean;
  section: SettingsSection;
  onSection: (s: SettingsSection) => void;
  onClose: () => void;
  sync: LocalSync;
  state: ControllerState;
  controller: DesktopLocalController;
}) {
  const S = TEXT.desktopSettings;
  const browserTab = state.hostMode === "browser-tab";
  const sections: SettingsSection[] = ["general", "privacy", ...(state.account.status?.authenticated ? (["account"] as const) : [])];
  return (
    <ZbDialog open={open} onOpenChange={(o) => !o && onClose()} title={S.title} className="zb-settings">
      <div className="zb-settings-body">
        <nav aria-label={S.title} className="zb-settings-nav">
          {sections.map((s) => (
            <button key={s} type="button" aria-current={s === section ? "page" : undefined} onClick={() => onSection(s)}>
              {S.sections[s]}
            </button>
          ))}
        </nav>
        <div className="zb-settings-rows">
          <h3>{S.sections[section]}</h3>
          {section === "general" && <General sync={sync} browserTab={browserTab} />}
          {section === "privacy" && <Privacy sync={sync} />}
          {section === "account" && <Account state={state} controller={controller} />}
        </div>
      </div>
    </ZbDialog>
  );
}
