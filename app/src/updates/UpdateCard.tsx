// The update card on Home, with "Install it directly" under it when the
// failure may be mended by the full installer.
import { TEXT } from "../text/text";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { deriveUpdateCard } from "./card";
import { updatePromptsShow } from "./firstMessage";

export function UpdateCard({ state, controller, now }: { state: ControllerState; controller: DesktopLocalController; now: number }) {
  const T = TEXT.updateCard;
  const mode = controller.pressMode;
  const card = deriveUpdateCard(state.update.status, mode);
  if (!card || !updatePromptsShow(now, card.state === "downloading")) return null;
  // After an install on a host that restarts by itself the card stays
  // pressed, unless the program says the update failed after all.
  const busy = state.update.pressing > 0 || (state.update.restartAwaited && state.update.status?.phase !== "failed");
  const pressing = busy && card.state !== "downloading";
  const target = state.update.status?.targetVersion;
  const title = pressing ? (target ? T.updatingTo(target) : T.updatingZembrook) : card.title;
  const sub = pressing ? (mode === "browser" ? T.openingInBrowser : T.takesAMinute) : card.sub;
  const press = async () => {
    if (card.state === "downloading") return;
    if (pressing) {
      controller.showInfo(T.alreadyUnderWay);
      return;
    }
    try {
      if (card.action === "retry") {
        const s = await controller.checkUpdate("card", true);
        if (!s || !(s.phase === "available" || s.restartRequired)) return;
      }
      await controller.installUpdate("button");
    } catch (e) {
      controller.showUpdateFailure(e);
    }
  };
  const direct = () => void controller.installUpdateViaInstaller().catch((e: unknown) => controller.showUpdateFailure(e));
  const face = pressing ? (
    <>
      <span className="zb-spinner" aria-hidden />
      <span className="zb-update-edge" aria-hidden />
    </>
  ) : card.state === "ready" ? (
    <span className="zb-update-face">{T.update}</span>
  ) : (
    <span className="zb-update-icon" aria-hidden>
      {card.action === "retry" ? "↻" : card.action === "relaunch" ? "→" : "↓"}
    </span>
  );
  return (
    <div className="zb-update-slot">
      <button type="button" className={`zb-update-card zb-update-${pressing ? "pressing" : card.state}`} onClick={() => void press()} aria-busy={pressing || card.state === "downloading"}>
        <img src="/logo/zembrook-brandmark-80.png" alt="" width={28} height={28} />
        <span className="zb-update-text">
          <strong>{title}</strong>
          {sub && <span className="zb-muted">{sub}</span>}
        </span>
        {face}
      </button>
      {card.offerInstaller && (
        <button type="button" className="zb-button zb-ghost zb-update-direct" disabled={busy} title={busy ? T.alreadyUnderWay : undefined} onClick={direct}>
          {T.installDirectly}
        </button>
      )}
    </div>
  );
}
