// The notices above a project's chat (region "Project status") and the
// editor band of that chat. The reconciliation report is read when the chat
// shows and after each turn; folder status and set-aside imports come with
// the chat's reads. Two or more notices fold under one line.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { TEXT } from "../../text/text";
import type { ControllerState, DesktopLocalController } from "../../shell/controller";
import { chatIdOf } from "../../controller/turns";
import { readReconciliation, type Reconciliation } from "../../ipc/contracts/projectNotices";
import { readPickedPath } from "../../ipc/contracts/settings";
import { useEvent } from "../../ipc/hooks";
import { EDITOR_HOST_CLOSED_EVENT } from "../../ipc/events";
import { projectName } from "../../chat/projectBar/bar";
import { parentFolder } from "../../newProject/intake";
import { editorBandFor, editorBandsStamp, setEditorBand as setBand, subscribeEditorBands } from "./editorBands";
import { actionLabelForFailure, deriveLocalBanners, editorBandOf, foldTone, localBannerKey, projectNoticesLabel, recoveryBandCopy, type BannerAction, type EditorBand, type LocalBanner } from "./banners";

const B = TEXT.projectBanners;

// Dismissals last for the page session.
const dismissed = new Set<string>();

// Hears the editor's closed notices for the page's life (mounted once by the
// shell), so a band is there when its chat opens.
export function EditorBandWatch() {
  useEvent(EDITOR_HOST_CLOSED_EVENT, (payload) => {
    const got = editorBandOf(payload);
    if (got?.chatId) setBand(got.chatId, got.band);
  });
  return null;
}

export function DesktopLocalRecoveryBand({ band, busy, onAction, onDismiss }: { band: EditorBand; busy: boolean; onAction: (id: "add_zembrook" | "open_editor_log") => void; onDismiss?: () => void }) {
  const copy = recoveryBandCopy(band);
  return (
    <div className={copy.attention ? "zb-notice zb-danger zb-editor-band" : "zb-notice zb-editor-band"} role={copy.attention ? "alert" : "status"}>
      <strong>{copy.title}</strong>
      <p>{copy.message}</p>
      <div className="zb-row">
        {copy.action && (
          // "Open editor log" acts at once; the others show busy while they run.
          <button type="button" className="zb-button" disabled={busy && copy.action.id !== "open_editor_log"} aria-busy={busy || undefined} onClick={() => onAction(copy.action!.id)}>
            {copy.action.label}
          </button>
        )}
        {onDismiss && (
          <button type="button" className="zb-button" onClick={onDismiss}>
            {B.dismiss}
          </button>
        )}
      </div>
    </div>
  );
}

function Notice({ banner, busy, onAction, onDismiss }: { banner: LocalBanner; busy: string | null; onAction: (a: BannerAction) => void; onDismiss: () => void }) {
  return (
    <div className={banner.tone === "danger" ? "zb-notice zb-danger" : "zb-notice"}>
      <strong>{banner.title}</strong>
      <p>{banner.message}</p>
      {banner.details.length > 0 && (
        <ul className="zb-notice-details">
          {banner.details.map((d) => (
            <li key={d}>{d}</li>
          ))}
        </ul>
      )}
      <div className="zb-row">
        {banner.actions.map((a) => (
          <button key={a.id} type="button" className="zb-button" disabled={busy !== null} aria-busy={busy === a.id || undefined} onClick={() => onAction(a)}>
            {a.label}
          </button>
        ))}
        <button type="button" className="zb-button" onClick={onDismiss}>
          {B.dismiss}
        </button>
      </div>
    </div>
  );
}

export function ProjectNotices({ controller, state, sessionId, running, onFix }: { controller: DesktopLocalController; state: ControllerState; sessionId: string; running: boolean; onFix: (message: string) => void }) {
  const sync = controller.turns.sync;
  const chatId = chatIdOf(sessionId);
  const chat = state.chats.find((c) => c.id === chatId);
  const folder = chat?.folderPath.trim() ?? "";
  const facts = state.conversation.projectFacts[sessionId];
  const [report, setReport] = useState<{ chatId: string; r: Reconciliation } | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const [, setDismissStamp] = useState(0);
  useSyncExternalStore(subscribeEditorBands, editorBandsStamp);

  const reconcile = useCallback(
    () =>
      sync.invoke("reconcile_project", { chatId }).then(
        (v) => setReport({ chatId, r: readReconciliation(v) }),
        // A folder that can't be read shows through its folder status.
        () => setReport(null),
      ),
    [sync, chatId],
  );
  useEffect(() => {
    if (running || folder === "" || state.hostMode === "browser-tab") return;
    void reconcile();
  }, [reconcile, running, folder, state.hostMode]);

  const banners = deriveLocalBanners({
    project: folder === "" ? null : projectName(folder),
    hasChat: !!chat,
    folderStatus: facts?.folderStatus ?? null,
    reconciliation: report && report.chatId === chatId ? report.r : null,
    setAsideImports: facts?.setAsideImports ?? 0,
  }).filter((b) => !dismissed.has(localBannerKey(b)));
  const band = state.hostMode === "app-window" ? editorBandFor(chatId) : null;

  const failed = (label: string, e: unknown) => controller.showFailure(actionLabelForFailure(label), e);
  const act = (a: BannerAction) => {
    if (a.id === "fix") {
      if (a.fix) onFix(a.fix);
      return;
    }
    setBusy(a.id);
    const run =
      a.id === "keep_changes"
        ? sync.invoke("reconcile_keep_changes", { chatId }).then(() => reconcile())
        : sync.invoke("pick_folder", { title: B.locateTitle, defaultPath: folder === "" ? null : parentFolder(folder), canCreateDirectories: false }).then(async (picked) => {
            const path = readPickedPath(picked);
            if (path === null) return;
            await sync.invoke("reselect_chat_folder", { chatId, folderPath: path });
            await Promise.allSettled([controller.readChats(), controller.turns.readFull(chatId)]);
          });
    run.catch((e: unknown) => failed(a.label, e)).finally(() => setBusy(null));
  };
  const dismiss = (b: LocalBanner) => {
    dismissed.add(localBannerKey(b));
    setDismissStamp((n) => n + 1);
  };
  const bandAction = (id: "add_zembrook" | "open_editor_log") => {
    if (id === "open_editor_log") {
      sync.invoke("open_editor_log", {}).catch((e: unknown) => failed(B.openEditorLog, e));
      return;
    }
    setBusy("band");
    sync
      .invoke("open_project_in_editor", { chatId, confirmAdditions: true })
      .then(() => setBand(chatId, null))
      .catch((e: unknown) => failed(B.addZembrook, e))
      .finally(() => setBusy(null));
  };

  if (banners.length === 0 && !band) return null;
  const folded = banners.length >= 2 && !open;
  return (
    <section className="zb-project-notices" aria-label={B.region}>
      {band && <DesktopLocalRecoveryBand band={band} busy={busy === "band"} onAction={bandAction} onDismiss={() => setBand(chatId, null)} />}
      {folded ? (
        <button type="button" className={foldTone(banners) === "danger" ? "zb-notice zb-danger zb-notice-fold" : "zb-notice zb-notice-fold"} aria-expanded={false} onClick={() => setOpen(true)}>
          {projectNoticesLabel(banners.length)}
        </button>
      ) : (
        banners.map((b) => <Notice key={localBannerKey(b)} banner={b} busy={busy} onAction={act} onDismiss={() => dismiss(b)} />)
      )}
    </section>
  );
}
