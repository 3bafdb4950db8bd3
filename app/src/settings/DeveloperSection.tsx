// Developer rows: the external editor (with a custom one), the terminal,
// the default permission mode, the data and logs folders and the import of
// one's own Godot editor settings. Every write reads the tools status again.
import { useEffect, useState } from "react";
import { TEXT } from "../text/text";
import { errorCode } from "../ipc/errors";
import {
  EDITOR_KINDS,
  readDeveloperSettings,
  readDeveloperToolsStatus,
  readOwnGodotSettings,
  readPickedPath,
  type DeveloperSettings,
  type DeveloperToolsStatus,
  type ExternalEditor,
  type TerminalKind,
} from "../ipc/contracts/settings";
import { RowNote, Segmented, SelectChoice, SettingRow, useSettings } from "./rows";
import { useLive, type RowValue } from "./useSettingRow";
import { customEditor, developerWriteValue, editorDetail, editorOptionLabel, type DeveloperName } from "./rules";

type EditorChoice = (typeof EDITOR_KINDS)[number] | "custom" | "";
type ModeChoice = "plan" | "ask" | "edits";

export function DeveloperSection() {
  const D = TEXT.desktopSettings.developer;
  const { sync, reads, windowsLike, controller, report } = useSettings();
  const live = useLive();
  const [settings, setSettings] = useState<RowValue<DeveloperSettings>>({ kind: "reading" });
  const [failedRow, setFailedRow] = useState<DeveloperName | null>(null);
  const [status, setStatus] = useState<DeveloperToolsStatus | null>(null);
  const [custom, setCustom] = useState<{ open: boolean; path: string; args: string }>({ open: false, path: "", args: D.argumentsDefault });
  const [own, setOwn] = useState<{ count: number; series: string } | null>(null);
  const [importLine, setImportLine] = useState<{ text: string; danger: boolean } | null>(null);

  const readStatus = (fresh: boolean) =>
    (fresh ? reads.again("developer_tools_status") : reads.get("developer_tools_status")).then(
      (v) => live.current && setStatus(readDeveloperToolsStatus(v)),
      () => live.current && setStatus(null),
    );

  useEffect(() => {
    reads.get("developer_settings").then(readDeveloperSettings).then(
      (v) => {
        if (!live.current) return;
        setSettings({ kind: "value", value: v });
        if (v.externalEditor?.kind === "custom") setCustom({ open: true, path: v.externalEditor.path, args: v.externalEditor.args });
      },
      () => live.current && setSettings({ kind: "unread" }),
    );
    void readStatus(false);
    reads.get("own_godot_settings").then(
      (v) => live.current && setOwn(readOwnGodotSettings(v)),
      () => {},
    );
    // Read once when the section opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const write = async <K extends DeveloperName>(name: K, value: DeveloperSettings[K]) => {
    if (settings.kind !== "value") return;
    const old = settings.value;
    setFailedRow(null);
    setSettings({ kind: "value", value: { ...old, [name]: value } });
    try {
      const answer = await sync.invoke("set_developer_setting", { name, value: developerWriteValue(name, value) });
      // The answer is the settings as now stored, when it reads as such.
      let stored: DeveloperSettings | null = null;
      try {
        stored = readDeveloperSettings(answer);
      } catch {
        stored = null;
      }
      if (live.current && stored) setSettings({ kind: "value", value: stored });
    } catch {
      if (!live.current) return;
      setSettings({ kind: "value", value: old });
      setFailedRow(name);
    }
    await readStatus(true);
  };

  const dev = settings.kind === "value" ? settings.value : null;
  const chosen: ExternalEditor | null = dev?.externalEditor ?? null;
  const editorValue: EditorChoice | null = dev ? (custom.open ? "custom" : (chosen?.kind ?? "")) : null;
  const editorOptions = [
    ...(editorValue === "" ? [{ value: "" as EditorChoice, label: "" }] : []),
    ...(["vscode", "cursor", "windsurf", "rider", "zed", "godot", "custom"] as const).map((k) => ({ value: k, label: editorOptionLabel(k, status) })),
  ];
  const note = (name: DeveloperName) => <RowNote value={settings} failed={failedRow === name} />;

  const browse = async () => {
    try {
      const path = readPickedPath(await sync.invoke("pick_file", { title: D.chooseEditor, filters: windowsLike ? [[D.programs, ["exe", "cmd", "bat"]]] : [] }));
      if (path && live.current) setCustom((c) => ({ ...c, path }));
    } catch (e) {
      controller.showFailure(D.browse, e);
    }
  };
  const customValue = customEditor(custom.path, custom.args);

  const terminals = status?.terminals ?? [];
  const modes: { value: ModeChoice; label: string }[] = [
    { value: "plan", label: D.modes.plan },
    { value: "ask", label: D.modes.ask },
    { value: "edits", label: D.modes.edits },
  ];
  const mode: ModeChoice | null = dev ? (dev.permissionMode === "plan" || dev.permissionMode === "ask" ? dev.permissionMode : "edits") : null;

  const openFolder = (command: "open_data_folder" | "open_logs_folder", action: string) =>
    void sync.invoke(command).catch((e: unknown) => controller.showFailure(action, e));

  const importOwn = async (series: string) => {
    setImportLine(null);
    try {
      const n = await sync.invoke("import_own_godot_settings");
      if (live.current) setImportLine({ text: D.imported(typeof n === "number" ? n : 0, series), danger: false });
    } catch (e) {
      if (!live.current) return;
      if (errorCode(e) === "editor_not_open") setImportLine({ text: D.editorNotOpen, danger: true });
      else controller.showFailure(D.importFrom(series), e);
    }
  };

  return (
    <>
      <SelectChoice<EditorChoice>
        label={D.externalEditor}
        detail={editorDetail(chosen, status)}
        event="external_editor"
        options={editorOptions}
        value={editorValue}
        notes={note("externalEditor")}
        onChange={(v) => {
          if (v === "custom") {
            setCustom((c) => ({ ...c, open: true }));
            return;
          }
          setCustom((c) => ({ ...c, open: false }));
          void write("externalEditor", v === "" ? null : { kind: v });
        }}
      />
      {custom.open && dev && (
        <SettingRow label={D.customEditor} detail={D.customEditorDetail} notes={!customValue ? <span className="zb-muted">{D.chooseProgramFirst}</span> : null}>
          <input className="zb-input" aria-label={D.program} placeholder={D.programPlaceholder} value={custom.path} onChange={(e) => setCustom({ ...custom, path: e.target.value })} />
          <button type="button" className="zb-button" onClick={() => void browse()}>
            {D.browse}
          </button>
          <input className="zb-input" aria-label={D.arguments} value={custom.args} onChange={(e) => setCustom({ ...custom, args: e.target.value })} />
          <button type="button" className="zb-button zb-primary" disabled={!customValue} title={customValue ? undefined : D.chooseProgramFirst} onClick={() => customValue && void write("externalEditor", customValue)}>
            {D.save}
          </button>
        </SettingRow>
      )}
      <SelectChoice<TerminalKind | "">
        label={D.terminal}
        detail={terminals.length === 0 ? D.noTerminal : D.terminalDetail}
        event="terminal"
        options={[...(dev?.terminal ? [] : [{ value: "" as const, label: "" }]), ...terminals.map((t) => ({ value: t, label: D.terminals[t] }))]}
        value={dev ? (dev.terminal ?? "") : null}
        disabled={terminals.length === 0}
        notes={note("terminal")}
        onChange={(v) => void write("terminal", v === "" ? null : v)}
      />
      <SettingRow label={D.permissionMode} labelId="zb-permission-mode" detail={D.permissionModeDetail} notes={note("permissionMode")}>
        <Segmented
          labelId="zb-permission-mode"
          options={modes}
          current={mode}
          onChange={(v) => {
            report(`permission_mode_${v}`);
            void write("permissionMode", v === "edits" ? null : v);
          }}
        />
      </SettingRow>
      <SettingRow label={D.dataFolder} detail={D.dataFolderDetail}>
        <button type="button" className="zb-button" onClick={() => openFolder("open_data_folder", D.openDataFolder)}>
          {D.openDataFolder}
        </button>
      </SettingRow>
      <SettingRow label={D.logsFolder} detail={D.logsFolderDetail}>
        <button type="button" className="zb-button" onClick={() => openFolder("open_logs_folder", D.openLogsFolder)}>
          {D.openLogsFolder}
        </button>
      </SettingRow>
      {own && own.count > 0 && (
        <SettingRow
          label={D.godotSettings}
          detail={D.godotSettingsDetail(own.series)}
          notes={importLine ? <span className={importLine.danger ? "zb-danger-text" : "zb-muted"}>{importLine.text}</span> : null}
        >
          <button type="button" className="zb-button" onClick={() => void importOwn(own.series)}>
            {D.importFrom(own.series)}
          </button>
        </SettingRow>
      )}
    </>
  );
}
