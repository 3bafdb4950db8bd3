// The command palette: type to find a command, arrows to pick, Enter to run.
import { useState } from "react";
import { TEXT } from "../text/text";
import { paletteMatches, type PageCommand } from "./commands";
import { ZbDialog } from "./Zb";

export function CommandPalette({ open, onClose, commands }: { open: boolean; onClose: () => void; commands: readonly PageCommand[] }) {
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const matches = paletteMatches(commands, query);
  const pick = Math.min(selected, Math.max(0, matches.length - 1));
  const run = (c: PageCommand | undefined) => {
    if (!c) return;
    onClose();
    setQuery("");
    setTimeout(c.run, 0);
  };
  return (
    <ZbDialog open={open} onOpenChange={(o) => !o && onClose()} title={TEXT.desktopMenu.palette} hiddenTitle className="zb-palette">
      <input
        autoFocus
        className="zb-input"
        aria-label={TEXT.desktopMenu.typeCommand}
        placeholder={TEXT.desktopMenu.typeCommand}
        value={query}
        role="combobox"
        aria-expanded
        aria-controls="zb-palette-list"
        aria-activedescendant={matches[pick] ? `zb-cmd-${matches[pick].id}` : undefined}
        onChange={(e) => {
          setQuery(e.target.value);
          setSelected(0);
        }}
        onKeyDown={(e) => {
          const n = matches.length;
          if (!n) return;
          if (e.key === "ArrowDown") setSelected((pick + 1) % n);
          else if (e.key === "ArrowUp") setSelected((pick - 1 + n) % n);
          else if (e.key === "PageDown") setSelected(Math.min(n - 1, pick + 8));
          else if (e.key === "PageUp") setSelected(Math.max(0, pick - 8));
          else if (e.key === "Enter") run(matches[pick]);
          else return;
          e.preventDefault();
        }}
      />
      <ul id="zb-palette-list" role="listbox" className="zb-palette-list" aria-label={TEXT.desktopMenu.palette}>
        {matches.length === 0 && <li className="zb-muted">{TEXT.desktopMenu.noMatch}</li>}
        {matches.map((c, i) => (
          <li
            key={c.id}
            id={`zb-cmd-${c.id}`}
            role="option"
            aria-selected={i === pick}
            className="zb-palette-row"
            onMouseMove={() => setSelected(i)}
            onClick={() => run(c)}
          >
            <span>{c.label}</span>
            <span className="zb-muted">{TEXT.desktopMenu.menus[c.menu]}</span>
            {c.shortcut && <kbd>{c.shortcut}</kbd>}
          </li>
        ))}
      </ul>
    </ZbDialog>
  );
}
