// A modal wait: what runs and why, and a dark pill with a spinner, the
// pill's word and the time waited, counting every second. Only the end of
// the work closes it. Optional steps show as three bars, the current one
// running.
import { useEffect, useState } from "react";
import { ZbDialog } from "../menus/Zb";
import { TEXT } from "../text/text";
import { waitClock, type WaitView } from "./wait";

export function WaitDialog({ view, since, step = null }: { view: WaitView; since: number; step?: 0 | 1 | 2 | null }) {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const h = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(h);
  }, []);
  return (
    <ZbDialog open onOpenChange={() => {}} title={view.title} alert className="zb-wait">
      <div aria-busy className="zb-wait-body">
        <p className="zb-muted">{view.line}</p>
        {step !== null && (
          <div className="zb-wait-steps" aria-hidden>
            {[0, 1, 2].map((i) => (
              <span key={i} className={i < step ? "zb-wait-bar zb-done" : i === step ? "zb-wait-bar zb-running" : "zb-wait-bar"} />
            ))}
          </div>
        )}
        <div className="zb-wait-pill">
          <span className="zb-spinner" aria-hidden />
          <span>{view.word}</span>
          <span className="zb-wait-clock">
            <span className="zb-hidden">{TEXT.firstConversation.wait.elapsed} </span>
            {waitClock(now - since)}
          </span>
        </div>
      </div>
    </ZbDialog>
  );
}
