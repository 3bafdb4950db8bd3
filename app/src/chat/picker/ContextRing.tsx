// How full the chat's context window is: a pill with a ring (when the
// window is known), a menu with the counts, Compact and Continue in a new
// chat, and the "getting long" line shown above the composer.
import { useState } from "react";
import { TEXT } from "../../text/text";
import { tokenLabel } from "../composer/limits";
import { Popover } from "./Popover";
import { CONTEXT_LONG_PERCENT, CONTEXT_NEAR_FULL_PERCENT, usedPercent, type ContextUsage } from "./models";

const X = TEXT.director.context;

export function contextPill(u: ContextUsage): { text: string; percent: number | null; near: boolean; long: boolean } {
  const p = usedPercent(u);
  return { text: p === null ? X.tokens(tokenLabel(u.usedTokens)) : X.percent(p), percent: p, near: p !== null && p >= CONTEXT_NEAR_FULL_PERCENT, long: p !== null && p >= CONTEXT_LONG_PERCENT };
}

function Ring({ percent }: { percent: number }) {
  const r = 6;
  const c = 2 * Math.PI * r;
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true" className="zb-ring">
      <circle cx="8" cy="8" r={r} fill="none" strokeWidth="2" className="zb-ring-track" />
      <circle cx="8" cy="8" r={r} fill="none" strokeWidth="2" className="zb-ring-fill" strokeDasharray={`${(c * percent) / 100} ${c}`} transform="rotate(-90 8 8)" />
    </svg>
  );
}

export function ContextRing({ usage, canContinue, onCompact, onContinue }: { usage: ContextUsage; canContinue: boolean; onCompact: () => void; onContinue: () => void }) {
  const [open, setOpen] = useState(false);
  const pill = contextPill(usage);
  return (
    <Popover
      open={open}
      onOpen={() => setOpen(true)}
      onClose={() => setOpen(false)}
      pill={
        <>
          {pill.percent !== null && <Ring percent={pill.percent} />}
          <span>{pill.text}</span>
        </>
      }
      pillLabel={`${X.menu}: ${pill.text}${pill.long ? ` · ${X.long}` : ""}`}
      pillTitle={pill.long ? X.long : undefined}
      panelLabel={X.menu}
      className={pill.near ? "zb-context-pill zb-near-full" : "zb-context-pill"}
      width={280}
    >
      <p className="zb-context-head">{pill.percent === null ? X.usedTokens(tokenLabel(usage.usedTokens)) : X.used(X.percent(pill.percent))}</p>
      {pill.percent !== null && usage.windowTokens !== null && (
        <>
          <div className="zb-context-bar" aria-hidden="true">
            <div style={{ width: `${pill.percent}%` }} />
          </div>
          <p className="zb-muted">{X.ofTokens(tokenLabel(usage.usedTokens), tokenLabel(usage.windowTokens))}</p>
        </>
      )}
      <div className="zb-row">
        <button
          type="button"
          className="zb-button zb-small"
          title={X.compactDetail}
          onClick={() => {
            setOpen(false);
            onCompact();
          }}
        >
          {X.compact}
        </button>
        <button
          type="button"
          className="zb-button zb-small"
          disabled={!canContinue}
          onClick={() => {
            setOpen(false);
            onContinue();
          }}
        >
          {X.continueNew}
        </button>
      </div>
    </Popover>
  );
}

export function LongChatLine({ onContinue, onDismiss, canContinue }: { onContinue: () => void; onDismiss: () => void; canContinue: boolean }) {
  return (
    <div className="zb-row zb-long-chat" role="status">
      <span className="zb-grow">{X.long}</span>
      <button type="button" className="zb-button zb-small" disabled={!canContinue} onClick={onContinue}>
        {X.continueNew}
      </button>
      <button type="button" className="zb-button zb-small" onClick={onDismiss}>
        {X.dismiss}
      </button>
    </div>
  );
}
