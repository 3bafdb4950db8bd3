// The settings sections of single rows: General, Chat, AI, Playtests,
// Privacy and Account, and the footer.
import { useEffect, useState } from "react";
import { TEXT } from "../text/text";
import { choosePreference, currentPreference, type ThemePreference } from "../host/theme";
import { readCloseChoice, readDeveloperSettings, readEditorView, readLastOwnAi, readNewGamesFolder, readPickedPath, type DeveloperSettings, type EditorView, type NewGamesFolder } from "../ipc/contracts/settings";
import { AccountRows } from "../account/AccountRows";
import { deriveUpdateCard } from "../updates/card";
import { buildVersion } from "../updates/buildFlag";
import { readCardChoice, setCardChoice, type CardChoice } from "../chat/transcript/notes";
import { shortFolder } from "../projects/launcher";
import { Choice, RowNote, Segmented, SelectChoice, SettingRow, Switch, SwitchControl, useSettings } from "./rows";
import { useLive, useSettingRow } from "./useSettingRow";
import { developerWriteValue, modelChoice } from "./rules";

const on = (v: unknown) => v !== false;
const DOWNLOAD_PAGE = `https://${TEXT.serviceSite}/download`;

// A card choice kept in the page's own storage and shared with the
// program's other pages (the transcript's notes and tips read the same).
function StoredSwitch({ choice, label, detail, event }: { choice: CardChoice; label: string; detail: string; event: string }) {
  const env = useSettings();
  const [value, setValue] = useState(() => readCardChoice(choice));
  return (
    <SettingRow label={label} detail={detail}>
      <SwitchControl
        label={label}
        on={value}
        onChange={(next) => {
          setValue(next);
          setCardChoice(env.sync, choice, next);
          env.report(`${event}_${next ? "on" : "off"}`);
        }}
      />
    </SettingRow>
  );
}

function NewProjectsFolder() {
  const S = TEXT.desktopSettings;
  const { sync, reads } = useSettings();
  const live = useLive();
  const [value, setValue] = useState<NewGamesFolder | "reading" | "unread">("reading");
  const [failed, setFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    reads.get("new_games_folder_setting").then(readNewGamesFolder).then(
      (v) => live.current && setValue(v),
      () => live.current && setValue("unread"),
    );
  }, [reads, live]);
  const set = async (folder: string | null) => {
    setBusy(true);
    setFailed(false);
    try {
      const next = readNewGamesFolder(await sync.invoke("set_new_games_folder", { folder }));
      if (live.current) setValue(next);
    } catch {
      if (live.current) setFailed(true);
    } finally {
      if (live.current) setBusy(false);
    }
  };
  const change = async () => {
    if (typeof value !== "object") return;
    let picked: string | null;
    try {
      picked = readPickedPath(await sync.invoke("pick_folder", { title: S.chooseNewProjectsFolder, defaultPath: value.folder, canCreateDirectories: true }));
    } catch {
      if (live.current) setFailed(true);
      return;
    }
    if (picked) await set(picked);
  };
  const shown = typeof value === "object" ? value : null;
  return (
    <SettingRow
      label={S.newProjectsFolder}
      detail={shown ? shortFolder(shown.folder, null) : null}
      notes={
        <>
          {value === "reading" && <span className="zb-muted">{S.reading}</span>}
          {value === "unread" && <span className="zb-danger-text">{S.unread}</span>}
          {failed && (
            <span className="zb-danger-text" role="alert">
              {S.folderNotUsed}
            </span>
          )}
        </>
      }
    >
      <button type="button" className="zb-button" disabled={!shown || busy} onClick={() => void change()}>
        {S.change}
      </button>
      {shown?.chosen && (
        <button type="button" className="zb-button" disabled={busy} onClick={() => void set(null)}>
          {S.restoreDefault}
        </button>
      )}
    </SettingRow>
  );
}

export function GeneralSection() {
  const S = TEXT.desktopSettings;
  const env = useSettings();
  const { sync, reads, browserTab } = env;
  const [theme, setTheme] = useState<ThemePreference>(() => currentPreference());
  const themes = [
    { value: "light" as const, label: S.light },
    { value: "dark" as const, label: S.dark },
    { value: "system" as const, label: S.system },
  ];
  const views: EditorView[] = ["beginner", "simple", "full"];
  return (
    <>
      <SettingRow label={S.appearance} labelId="zb-appearance">
        <Segmented
          labelId="zb-appearance"
          attr="data-zb-theme-set"
          options={themes}
          current={theme}
          onChange={(v) => {
            choosePreference(v);
            setTheme(v);
            env.report(`appearance_${v}`);
          }}
        />
      </SettingRow>
      {!browserTab && (
        <Choice
          label={S.editorView}
          event="editor_view"
          options={views.map((v) => ({ value: v, label: S.editorViews[v].label, detail: S.editorViews[v].detail }))}
          read={() => reads.get("editor_view_setting").then(readEditorView)}
          write={(view) => sync.invoke("set_editor_view", { view })}
          failedText={S.editorViewNotKept}
          note={(answer) => (answer === false ? S.editorViewLater : null)}
        />
      )}
      {!browserTab && <NewProjectsFolder />}
      <Switch label={S.chatSounds} detail={S.chatSoundsDetail} event="chat_sounds" read={() => reads.get("chat_sounds_setting").then(on)} write={(v) => sync.invoke("set_chat_sounds", { on: v })} />
      {env.windowsLike && !browserTab && (
        <Switch
          label={S.chatNotifications}
          detail={S.chatNotificationsDetail}
          event="chat_notifications"
          read={() => reads.get("chat_notifications_setting").then(on)}
          write={(v) => sync.invoke("set_chat_notifications", { on: v })}
        />
      )}
      {!browserTab && (
        <Choice
          label={S.onCloseDuringTurn}
          event="close_during_turn"
          options={[
            { value: "ask", label: S.closeAsk, detail: S.closeAskDetail },
            { value: "keep", label: S.closeKeep, detail: S.closeKeepDetail },
            { value: "quit", label: S.closeQuit, detail: S.closeQuitDetail },
          ]}
          read={() => reads.get("close_during_turn_setting").then(readCloseChoice)}
          write={(choice) => sync.invoke("set_close_during_turn", { choice })}
        />
      )}
      <StoredSwitch choice="buildTips" label={S.buildingTips} detail={S.buildingTipsDetail} event="building_tips" />
      <StoredSwitch choice="gameDevNotes" label={S.gameDevNotes} detail={S.gameDevNotesDetail} event="game_dev_notes" />
    </>
  );
}

// One switch of the developer settings ("off" stored for off).
export function DeveloperSwitch({ name, label, detail, event }: { name: "runAfterTurn" | "fixAfterTurn"; label: string; detail: string; event: string }) {
  const { sync, reads } = useSettings();
  return (
    <Switch
      label={label}
      detail={detail}
      event={event}
      read={() => reads.get("developer_settings").then(readDeveloperSettings).then((d: DeveloperSettings) => d[name])}
      write={(v) => sync.invoke("set_developer_setting", { name, value: developerWriteValue(name, v) })}
    />
  );
}

export function ChatSection() {
  const S = TEXT.desktopSettings;
  const { browserTab } = useSettings();
  return (
    <>
      <DeveloperSwitch name="runAfterTurn" label={S.runAfterTurn} detail={browserTab ? S.runAfterTurnDetailTab : S.runAfterTurnDetail} event="run_after_turn" />
      <DeveloperSwitch name="fixAfterTurn" label={S.fixAfterTurn} detail={S.fixAfterTurnDetail} event="fix_after_turn" />
    </>
  );
}

function ModelForNewChats() {
  const S = TEXT.desktopSettings;
  const { sync, reads } = useSettings();
  const row = useSettingRow(
    () =>
      reads
        .get("last_own_ai")
        .then(readLastOwnAi)
        .then((key) => {
          const c = modelChoice(key);
          // A hosted key the list does not offer is stored again as the one it shows.
          if (c.restore) void sync.invoke("remember_last_own_ai", { modelKey: c.restore }).catch(() => {});
          return key;
        }),
    (key: string | null) => sync.invoke("remember_last_own_ai", { modelKey: key }),
  );
  const remembered = row.value.kind === "value" ? row.value.value : null;
  const choice = modelChoice(remembered);
  return (
    <SelectChoice
      label={S.modelForNewChats}
      detail={S.modelForNewChatsDetail}
      event="model_for_new_chats"
      options={choice.options}
      value={row.value.kind === "value" ? choice.value : null}
      notes={<RowNote value={row.value} failed={row.failed} />}
      onChange={(v) => row.change(v === "" ? null : v)}
    />
  );
}

export function AiSection() {
  const S = TEXT.desktopSettings;
  const { browserTab, controller } = useSettings();
  if (!browserTab) return <ModelForNewChats />;
  return (
    <>
      <SettingRow label={S.tabModel} detail={S.tabModelDetail}>
        <span>{S.tabModelValue}</span>
      </SettingRow>
      <SettingRow
        label={
          <>
            {S.ownAi} <span className="zb-badge">{S.desktopApp}</span>
          </>
        }
        detail={S.ownAiDetail}
      >
        <button type="button" className="zb-button" onClick={() => void controller.openExternal(DOWNLOAD_PAGE)}>
          {S.downloadApp}
        </button>
      </SettingRow>
    </>
  );
}

// The daily e-mail's state comes with the playtests list, which this page
// does not read yet: until it is known the switch stays disabled.
export function PlaytestsSection() {
  const P = TEXT.desktopSettings.playtests;
  const { sync, reads, state } = useSettings();
  const saved = state.account.status?.authenticated === true && state.account.identity?.guest === false;
  return (
    <>
      <Switch
        label={P.notifications}
        detail={P.notificationsDetail}
        event="playtest_notifications"
        read={() => reads.get("read_playtest_notifications").then(on)}
        write={(v) => sync.invoke("set_playtest_notifications", { on: v })}
      />
      {saved && (
        <SettingRow label={P.dailyEmail} detail={P.dailyEmailDetail} notes={<span className="zb-muted">{P.dailyEmailUnknown}</span>}>
          <SwitchControl label={P.dailyEmail} on={false} disabled onChange={() => {}} />
        </SettingRow>
      )}
    </>
  );
}

export function PrivacySection() {
  const S = TEXT.desktopSettings;
  const { sync, reads, browserTab } = useSettings();
  return (
    <>
      <Switch label={S.usageData} detail={S.usageDataDetail} event="usage_data" read={() => reads.get("usage_data_setting").then((v) => v === true)} write={(v) => sync.invoke("set_usage_data", { on: v })} />
      <p className="zb-muted">{browserTab ? S.usageDataHelpTab : S.usageDataHelp}</p>
    </>
  );
}

export function AccountSection() {
  const { state, controller, browserTab } = useSettings();
  return <AccountRows state={state} controller={controller} browserTab={browserTab} />;
}

export function SettingsFooter() {
  const S = TEXT.desktopSettings;
  const { state, controller, close } = useSettings();
  const card = deriveUpdateCard(state.update.status, controller.pressMode);
  const [checking, setChecking] = useState(false);
  const live = useLive();
  const check = async () => {
    setChecking(true);
    try {
      await controller.checkForUpdates();
    } finally {
      if (live.current) setChecking(false);
    }
  };
  const installable = card?.state === "ready" && card.action === "install";
  return (
    <footer className="zb-settings-footer">
      <span>{S.footerVersion(state.version && controller.unofficial ? buildVersion(state.version, true) : state.version)}</span>
      {card && <span className="zb-muted">{[card.title, card.sub].filter(Boolean).join(". ")}</span>}
      <span className="zb-row">
        {!controller.unofficial && (
          <button type="button" className="zb-button" disabled={checking} onClick={() => void check()}>
            {S.checkForUpdates}
          </button>
        )}
        {installable && (
          <button
            type="button"
            className="zb-button zb-primary"
            onClick={() => {
              close();
              void controller.installUpdate("button").catch((e: unknown) => controller.showUpdateFailure(e));
            }}
          >
            {S.updateNow}
          </button>
        )}
      </span>
    </footer>
  );
}
