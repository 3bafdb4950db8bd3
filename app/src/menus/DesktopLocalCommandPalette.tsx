// The command palette: type to find a command, arrows to pick, Enter to run.
// One page-wide instance, opened by `showCommandPalette`.
import { useEffect, useRef, useState } from "react";
import { TEXT } from "../text/text";
import { paletteMatches, type Command } from "./commands";
import { closeCommandPalette, usePageDialogs } from "./pageDialogs";
import { ZbDialog } from "./Zb";

const PAGE = 8;

export function DesktopLocalCommandPalette({ commands, onPress }: { commands: readonly Command[]; onPress: (id: string) => void }) {
  const { palette: open } = usePageDialogs();
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState(0);
  const list = useRef<HTMLUListElement>(null);
  const matches = paletteMatches(commands, query);
  const pick = Math.min(selected, Math.max(0, matches.length - 1));
  const id = matches[pick] ? `zb-cmd-${matches[pick].id}` : undefined;
  useEffect(() => {
    if (id) list.current?.querySelector(`#${id}`)?.scrollIntoView({ block: "nearest" });
  }, [id]);
  const close = () => {
    closeCommandPalette();
    setQuery("");
    setSelected(0);
  };
  const run = (c: Command | undefined) => {
    if (!c) return;
    onPress(c.id);
    close();
    setTimeout(c.run, 0);
  };
  const M = TEXT.desktopMenu;
  return (
    <ZbDialog open={open} onOpenChange={(o) => !o && close()} title={M.palette} hiddenTitle className="zb-palette">
      <input
        autoFocus
        className="zb-input"
        aria-label={M.typeCommand}
        placeholder={M.typeCommand}
        value={query}
        role="combobox"
        aria-expanded
        aria-controls="zb-palette-list"
        aria-activedescendant={id}
        onChange={(e) => {
          setQuery(e.target.value);
          setSelected(0);
        }}
        onKeyDown={(e) => {
          const n = matches.length;
          if (e.key === "ArrowDown") setSelected(n ? (pick + 1) % n : 0);
          else if (e.key === "ArrowUp") setSelected(n ? (pick - 1 + n) % n : 0);
          else if (e.key === "PageDown") setSelected(Math.max(0, Math.min(n - 1, pick + PAGE)));
          else if (e.key === "PageUp") setSelected(Math.max(0, pick - PAGE));
          else if (e.key === "Enter") run(matches[pick]);
          else return;
          e.preventDefault();
        }}
      />
      <ul id="zb-palette-list" ref={list} role="listbox" className="zb-palette-list" aria-label={M.palette}>
        {matches.length === 0 && <li className="zb-muted">{M.noMatch}</li>}
        {matches.map((c, i) => (
          <li
            key={c.id}
            id={`zb-cmd-${c.id}`}
            role="option"
            aria-selected={i === pick}
            className="zb-palette-row"
            onMouseMove={() => i !== pick && setSelected(i)}
            onClick={() => run(c)}
          >
            {c.icon && (
              <span className="zb-menu-icon" aria-hidden>
                {c.icon}
              </span>
            )}
            <span className="zb-grow">{c.label}</span>
            <span className="zb-muted">{M.menus[c.menu]}</span>
            {c.shortcut && <kbd>{c.shortcut}</kbd>}
            {!c.shortcut && c.detail && <span className="zb-muted">{c.detail}</span>}
          </li>
        ))}
      </ul>
    </ZbDialog>
  );
}
