// The settings dialog: sections on the left, rows on the right, the
// version and the update line below. All reads start together when it
// opens; every row fills in as its answer arrives.
import { actionFailedReport } from "../controller/reports";
import { errorText } from "../ipc/errors";
import { useEffect, useMemo, type ReactNode } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import type { LocalSync } from "../ipc/localSync";
import type { CommandName } from "../ipc/core";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { SettingsContext, type SettingsEnv } from "./rows";
import { SettingsReads } from "./useSettingRow";
import { settingsSections, type SettingsSection } from "./rules";
import { AccountSection, AiSection, ChatSection, GeneralSection, PlaytestsSection, PrivacySection, SettingsFooter } from "./sections";
import { GodotSection } from "./GodotSection";
import { StorageSection } from "./StorageSection";
import { DeveloperSection } from "./DeveloperSection";

export type { SettingsSection };

const OPENING_READS: CommandName[] = [
  "editor_view_setting",
  "new_games_folder_setting",
  "chat_sounds_setting",
  "chat_notifications_setting",
  "close_during_turn_setting",
  "usage_data_setting",
  "read_playtest_notifications",
  "last_own_ai",
  "developer_settings",
];
const TAB_READS: CommandName[] = ["chat_sounds_setting", "usage_data_setting", "developer_settings"];

const isWindowsLike = () => typeof navigator !== "undefined" && /Windows/.test(navigator.userAgent);

const SECTIONS: Record<SettingsSection, () => ReactNode> = {
  general: () => <GeneralSection />,
  chat: () => <ChatSection />,
  ai: () => <AiSection />,
  godot: () => <GodotSection />,
  storage: () => <StorageSection />,
  developer: () => <DeveloperSection />,
  playtests: () => <PlaytestsSection />,
  privacy: () => <PrivacySection />,
  account: () => <AccountSection />,
};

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
  const reads = useMemo(() => {
    const r = new SettingsReads(sync);
    for (const command of browserTab ? TAB_READS : OPENING_READS) r.start(command);
    return r;
  }, [sync, browserTab]);
  const sections = settingsSections({ browserTab, localModels: false, accountShown: state.account.status?.authenticated === true });
  const shown = sections.includes(section) ? section : "general";
  useEffect(() => () => reads.retire(), [reads, shown]);
  const env: SettingsEnv = {
    sync,
    reads,
    state,
    controller,
    browserTab,
    windowsLike: isWindowsLike(),
    report: (eventName) => void controller.reportEvent(eventName, {}),
    reportFailure: (action, error) => {
      const { action: name, code } = actionFailedReport(action, errorText(error));
      void controller.reportEvent("desktop.action_failed", { action: name, code });
    },
    close: onClose,
    openSection: (s) => sections.includes(s as SettingsSection) && onSection(s as SettingsSection),
  };
  return (
    <ZbDialog open={open} onOpenChange={(o) => !o && onClose()} title={S.title} className="zb-settings">
      <SettingsContext.Provider value={env}>
        <div className="zb-settings-body">
          <nav aria-label={S.title} className="zb-settings-nav">
            {sections.map((s) => (
              <button key={s} type="button" aria-current={s === shown ? "page" : undefined} onClick={() => onSection(s)}>
                {S.sections[s]}
              </button>
            ))}
          </nav>
          <div className="zb-settings-rows">
            <h3>{S.sections[shown]}</h3>
            {/* Keyed so a section asked for again starts fresh. */}
            <div key={shown}>{SECTIONS[shown]()}</div>
          </div>
        </div>
        {!browserTab && <SettingsFooter />}
      </SettingsContext.Provider>
    </ZbDialog>
  );
}
