// The browser tab's band while its session is away: what happened and, for
// a failed start, "Try again".
import { useSyncExternalStore } from "react";
import { TEXT } from "../text/text";
import { browserSession, sessionBand } from "../host/browserSession";

const noWatch = () => () => {};

export function SessionBand({ onHome }: { onHome: boolean }) {
  const watch = browserSession();
  const view = useSyncExternalStore(
    (l) => (watch ? watch.subscribe(l) : noWatch()),
    () => watch?.current ?? null,
  );
  const band = view ? sessionBand(view, onHome) : null;
  if (!band || !watch) return null;
  return (
    <div className={`zb-session-band zb-tone-${band.tone}`} role={band.tone === "failure" ? "alert" : "status"}>
      <div>
        <strong>{band.title}</strong>
        <div className="zb-muted">{band.body}</div>
      </div>
      {band.retry && (
        <button type="button" className="zb-button" onClick={() => void watch.resume()}>
          {TEXT.browserSession.tryAgain}
        </button>
      )}
    </div>
  );
}
