// The update card on Home.
import { TEXT } from "../text/text";
import { errorCode } from "../ipc/errors";
import type { ControllerState, DesktopLocalController } from "../shell/controller";
import { deriveUpdateCard } from "./card";
import { updatePromptsShow } from "./firstMessage";

export function updateRefusal(error: unknown): { info: boolean; text: string } {
  const code = errorCode(error) ?? "";
  const T = TEXT.updateCard;
  if (code === "update_nothing_newer") return { info: true, text: T.nothingNewer };
  return { info: false, text: T.didntStart };
}

export function UpdateCard({ state, controller, now }: { state: ControllerState; controller: DesktopLocalController; now: number }) {
  const T = TEXT.updateCard;
  const card = deriveUpdateCard(state.update.status, "browser");
  if (!card || !updatePromptsShow(now, card.state === "downloading")) return null;
  const pressing = state.update.pressing > 0 && card.state !== "downloading";
  const title = pressing ? (state.update.status?.targetVersion ? T.updatingTo(state.update.status.targetVersion) : T.updatingZembrook) : card.title;
  const sub = pressing ? T.takesAMinute : card.sub;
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
      const r = updateRefusal(e);
      if (r.info) controller.showInfo(r.text);
      else controller.showFailure(T.update, e, r.text);
    }
  };
  return (
    <button type="button" className={`zb-update-card zb-update-${pressing ? "pressing" : card.state}`} onClick={() => void press()} aria-busy={pressing || card.state === "downloading"}>
      <img src="/logo/zembrook-brandmark-80.png" alt="" width={28} height={28} />
      <span className="zb-update-text">
        <strong>{title}</strong>
        {sub && <span className="zb-muted">{sub}</span>}
      </span>
      {pressing ? <span className="zb-spinner" aria-hidden /> : card.state === "ready" ? <span className="zb-update-face">{T.update}</span> : null}
    </button>
  );
}
