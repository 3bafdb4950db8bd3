// The own-AI usage meter beside the model pill for chats on the user's
// Claude Code or ChatGPT account: the most used window in force as "N%
// left", and a menu of every window. Opening it asks the program to read
// the account's usage again; a null answer keeps what is shown.
import { useEffect, useState } from "react";
import { TEXT } from "../../text/text";
import type { LocalSync } from "../../ipc/localSync";
import { Popover } from "./Popover";
import { inForce, normalizeOwnAiUsage, resetWords, usageMeter, windowName, type OwnAiUsage, type UsageProvider } from "./usage";

const U = TEXT.director.usage;
const COMMAND = { claude: "claude_plan_usage", chatgpt: "chatgpt_plan_usage" } as const;

export function UsageMeter({ sync, provider, usage, now }: { sync: LocalSync; provider: UsageProvider; usage: OwnAiUsage | null; now: number }) {
  const [open, setOpen] = useState(false);
  const [fresh, setFresh] = useState<{ provider: UsageProvider; usage: OwnAiUsage } | null>(null);
  // A newer report in the snapshot replaces the one read on opening.
  const shown = fresh && fresh.provider === provider && (!usage || fresh.usage.reportedAtMs >= usage.reportedAtMs) ? fresh.usage : usage;
  useEffect(() => {
    if (!open) return;
    let live = true;
    sync.invoke(COMMAND[provider]).then(
      (v) => {
        const u = normalizeOwnAiUsage(v);
        if (live && u) setFresh({ provider, usage: u });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [open, sync, provider]);
  const meter = usageMeter(shown, now);
  if (!meter) return null;
  const windows = (shown?.windows ?? []).filter((w) => inForce(w, now));
  return (
    <Popover
      open={open}
      onOpen={() => setOpen(true)}
      onClose={() => setOpen(false)}
      pill={<span>{meter.text}</span>}
      pillLabel={`${U.menu}: ${meter.text}`}
      panelLabel={U.menu}
      className={`zb-usage-pill zb-usage-${meter.level}`}
      width={280}
    >
      <p className="zb-context-head">{U.menu}</p>
      {shown?.status === "rejected" && <p className="zb-danger-text">{U.reached}</p>}
      <ul className="zb-usage-rows">
        {windows.map((w, i) => (
          <li key={i} tabIndex={0}>
            <span className="zb-grow">{windowName(w).replace(/^./, (c) => c.toUpperCase())}</span>
            <span>{U.used(Math.round(w.usedPercent))}</span>
            {resetWords(w, now) && <span className="zb-muted">{resetWords(w, now)}</span>}
          </li>
        ))}
      </ul>
    </Popover>
  );
}
