// The keyboard-shortcuts sheet with its filter. One page-wide instance,
// opened by `showKeyboardShortcuts`.
import { useState } from "react";
import { TEXT } from "../text/text";
import { filterShortcuts, shortcutGroups, type CommandHost } from "./commands";
import { closeKeyboardShortcuts, usePageDialogs } from "./pageDialogs";
import { ZbDialog, ZbDialogClose } from "./Zb";

export function DesktopLocalKeyboardShortcuts({ host }: { host: CommandHost }) {
  const { sheet: open } = usePageDialogs();
  const [query, setQuery] = useState("");
  const groups = filterShortcuts(shortcutGroups(host), query);
  const M = TEXT.desktopMenu;
  const close = () => {
    closeKeyboardShortcuts();
    setQuery("");
  };
  return (
    <ZbDialog open={open} onOpenChange={(o) => !o && close()} title={M.shortcutsTitle} className="zb-sheet">
      <input
        autoFocus
        className="zb-input"
        aria-label={M.filterShortcuts}
        placeholder={M.filterPlaceholder}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
      />
      <div className="zb-sheet-body">
        {groups.length === 0 && (
          <p>
            {M.noShortcuts(query)}{" "}
            <button type="button" className="zb-button" onClick={() => setQuery("")}>
              {M.clearFilter}
            </button>
          </p>
        )}
        {groups.map((g) => (
          <section key={g.title} aria-label={g.title}>
            <h3>{g.title}</h3>
            <p className="zb-muted">{g.note}</p>
            <table className="zb-keys">
              <tbody>
                {g.rows.map((r) => (
                  <tr key={r.action + r.keys}>
                    <td>{r.action}</td>
                    <td>{r.keys ? <kbd>{r.keys}</kbd> : <span className="zb-muted">{M.notBound}</span>}</td>
                    <td className="zb-muted">{r.when}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </section>
        ))}
      </div>
      <ZbDialogClose asChild>
        <button type="button" className="zb-button">
          {TEXT.common.close}
        </button>
      </ZbDialogClose>
    </ZbDialog>
  );
}
