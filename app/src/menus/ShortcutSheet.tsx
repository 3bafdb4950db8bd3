// The keyboard-shortcuts sheet with its filter.
import { useState } from "react";
import { TEXT } from "../text/text";
import { filterShortcuts } from "./commands";
import { ZbDialog, ZbDialogClose } from "./Zb";

export function ShortcutSheet({ open, onClose }: { open: boolean; onClose: () => void }) {
  const [query, setQuery] = useState("");
  const groups = filterShortcuts(TEXT.shortcuts.groups, query);
  const M = TEXT.desktopMenu;
  return (
    <ZbDialog open={open} onOpenChange={(o) => !o && onClose()} title={M.shortcutsTitle} className="zb-sheet">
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
          <section key={g.title}>
            <h3>{g.title}</h3>
            <p className="zb-muted">{g.note}</p>
            <table className="zb-keys">
              <tbody>
                {g.rows.map((r) => (
                  <tr key={r.action + r.keys}>
                    <td>{r.action}</td>
                    <td>
                      <kbd>{r.keys || M.notBound}</kbd>
                    </td>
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
