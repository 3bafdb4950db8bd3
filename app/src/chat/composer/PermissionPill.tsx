// The chat's permission mode beside the Build/Ask pill: the source's
// offered modes in a menu; Shift+Tab and Ctrl+Shift+M in the box cycle them.
import { useState } from "react";
import { TEXT } from "../../text/text";
import type { ChatPermissionMode } from "../../ipc/contracts/snapshot";
import type { TurnMode } from "../../controller/turns";
import { Popover } from "../picker/Popover";
import { offeredPermissions, permissionWord, type PermissionFamily } from "./permissions";

const P = TEXT.director.permissions;
const C = TEXT.director.composer;

// The menu is headed by the turn mode (Build or Ask), then the permissions.
export function PermissionPill({ mode, family, onSet, turn }: { mode: ChatPermissionMode; family: PermissionFamily; onSet: (mode: ChatPermissionMode) => void; turn?: { mode: TurnMode; onSet: (mode: TurnMode) => void } }) {
  const [open, setOpen] = useState(false);
  const word = permissionWord(mode, family);
  return (
    <Popover open={open} onOpen={() => setOpen(true)} onClose={() => setOpen(false)} pill={<span>{word}</span>} pillLabel={`${P.menu}: ${word}`} panelLabel={P.menu} width={320}>
      {turn && (
        <>
          <p className="zb-context-head">{C.modeMenu}</p>
          <ul className="zb-usage-rows">
            {(["build", "ask"] as const).map((m) => (
              <li key={m}>
                <button
                  type="button"
                  className="zb-menu-choice"
                  aria-pressed={turn.mode === m}
                  onClick={() => {
                    setOpen(false);
                    if (turn.mode !== m) turn.onSet(m);
                  }}
                >
                  <span className="zb-asset-name">{m === "ask" ? C.modeAsk : C.modeBuild}</span>
                  <span className="zb-muted">{m === "ask" ? C.modeAskDetail : C.modeBuildDetail}</span>
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
      <p className="zb-context-head">{P.menu}</p>
      <ul className="zb-usage-rows">
        {offeredPermissions(family).map((o) => (
          <li key={o.mode}>
            <button
              type="button"
              className="zb-menu-choice"
              aria-pressed={o.mode === mode}
              onClick={() => {
                setOpen(false);
                if (o.mode !== mode) onSet(o.mode);
              }}
            >
              <span className="zb-asset-name">{o.label}</span>
              <span className="zb-muted">{o.detail}</span>
            </button>
          </li>
        ))}
      </ul>
    </Popover>
  );
}
