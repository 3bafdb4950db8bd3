// A page that may be a browser tab, before the program has answered: it
// says so, and after a while says what may be in the way.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";

export const CONNECT_PATIENCE_MS = 8000;
export const RECONNECT_EVENT = "zembrook:bridge-reconnect";
const DOWNLOAD_PAGE = `https://${TEXT.serviceSite}/download`;

let presencePosted = false;

// Once per page: tells the broker the page could not connect in time.
function postPresence(startedAt: number): void {
  if (presencePosted) return;
  presencePosted = true;
  const since = Math.max(0, Math.round(performance.now() - startedAt));
  void fetch("/__broker/presence", {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ visible: document.visibilityState === "visible", inputAgoMs: since, bridgeUnreachableMs: since }),
  }).catch(() => {});
}

export function Connecting({ startedAt }: { startedAt: number }) {
  const [late, setLate] = useState(false);
  const [round, setRound] = useState(0);
  const heading = useRef<HTMLHeadingElement>(null);
  useEffect(() => {
    const h = setTimeout(() => {
      setLate(true);
      postPresence(startedAt);
    }, CONNECT_PATIENCE_MS);
    return () => clearTimeout(h);
  }, [round, startedAt]);
  useEffect(() => {
    if (late) heading.current?.focus();
  }, [late]);
  const B = TEXT.browserVersion;
  if (!late)
    return (
      <div className="zb-connecting" role="status">
        {B.connecting}
      </div>
    );
  return (
    <div className="zb-connecting" role="alert">
      <h1 ref={heading} tabIndex={-1}>
        {B.cantConnect}
      </h1>
      <p>{B.blocked}</p>
      <div className="zb-row">
        <button
          type="button"
          className="zb-button zb-primary"
          onClick={() => {
            window.dispatchEvent(new Event(RECONNECT_EVENT));
            setLate(false);
            setRound((r) => r + 1);
          }}
        >
          {B.tryAgain}
        </button>
        <button type="button" className="zb-button" onClick={() => window.open(DOWNLOAD_PAGE, "_blank", "noopener")}>
          {B.download}
        </button>
      </div>
    </div>
  );
}
