// The app menu of the Windows-like title bar (never in the editor's dock),
// and the help rows the account menu shows. Both read the command table.
import { useRef, type ReactNode } from "react";
import { TEXT } from "../text/text";
import { menuRows, type Command, type MenuName, type PressPlace } from "./commands";
import { ZbMenu, ZbMenuItem, ZbMenuLabel, ZbMenuSeparator, ZbMenuSub } from "./Zb";

const SUBMENU_WIDTH = 260;

export type DocumentEdit = "undo" | "redo" | "cut" | "copy" | "paste" | "selectAll";

function CommandRows({ commands, menu, onPick }: { commands: readonly Command[]; menu: MenuName; onPick: (c: Command) => void }) {
  return (
    <>
      {menuRows(commands, menu).flatMap(({ command: c, separatorBefore }) => [
        ...(separatorBefore ? [<ZbMenuSeparator key={`sep-${c.id}`} />] : []),
        <ZbMenuItem key={c.id} icon={c.icon} shortcut={c.shortcut} detail={c.detail} disabledReason={c.disabledReason} onSelect={() => onPick(c)}>
          {c.label}
        </ZbMenuItem>,
      ])}
    </>
  );
}

// Gives focus back to what had it and asks the document for the edit; false
// when the document refuses or fails.
export function performEdit(edit: DocumentEdit, target: Element | null, doc: Document = document): boolean {
  if (target instanceof HTMLElement && target.isConnected) target.focus();
  try {
    return doc.execCommand(edit);
  } catch {
    return false;
  }
}

const EDITS: readonly (readonly [DocumentEdit, string])[][] = [
  [
    ["undo", "Ctrl+Z"],
    ["redo", "Ctrl+Y"],
  ],
  [
    ["cut", "Ctrl+X"],
    ["copy", "Ctrl+C"],
    ["paste", "Ctrl+V"],
    ["selectAll", "Ctrl+A"],
  ],
];

export function DesktopLocalAppMenu({
  commands,
  onPress,
  onEditRefused,
}: {
  commands: readonly Command[];
  onPress: (id: string, place: PressPlace) => void;
  onEditRefused: () => void;
}) {
  const M = TEXT.desktopMenu;
  // What had focus when the menu button was pressed, and the edit asked for.
  const focused = useRef<Element | null>(null);
  const edit = useRef<DocumentEdit | null>(null);
  const pick = (c: Command) => {
    onPress(c.id, "app_menu");
    c.run();
  };
  const sub = (menu: MenuName, extra?: ReactNode) => {
    const any = commands.some((c) => c.menu === menu);
    if (!any && !extra) return null;
    return (
      <ZbMenuSub label={M.menus[menu]} width={SUBMENU_WIDTH}>
        {extra}
        {extra && any && <ZbMenuSeparator />}
        <CommandRows commands={commands} menu={menu} onPick={pick} />
      </ZbMenuSub>
    );
  };
  const edits = EDITS.flatMap((group, i) => [
    ...(i > 0 ? [<ZbMenuSeparator key={`sep-${i}`} />] : []),
    ...group.map(([name, keys]) => (
      <ZbMenuItem key={name} shortcut={keys} onSelect={() => (edit.current = name)}>
        {M.edits[name]}
      </ZbMenuItem>
    )),
  ]);
  return (
    <ZbMenu
      label={M.appMenu}
      width={160}
      onTriggerPress={() => {
        focused.current = document.activeElement;
      }}
      onCloseAutoFocus={(e) => {
        const asked = edit.current;
        edit.current = null;
        if (!asked) return;
        e.preventDefault();
        if (!performEdit(asked, focused.current)) onEditRefused();
      }}
      trigger={
        <button type="button" className="zb-icon-button zb-app-menu-button">
          <svg viewBox="0 0 16 16" width="16" height="16" aria-hidden="true">
            <path d="M2.5 4h11M2.5 8h11M2.5 12h11" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
          </svg>
        </button>
      }
    >
      <ZbMenuLabel>{M.brand}</ZbMenuLabel>
      {sub("file")}
      {sub("edit", edits)}
      {sub("view")}
      {sub("go")}
      {sub("window")}
      {sub("help")}
    </ZbMenu>
  );
}

// The help rows, inside the title bar's account menu.
export function DesktopLocalHelpMenu({ commands, onPress }: { commands: readonly Command[]; onPress: (id: string, place: PressPlace) => void }) {
  return (
    <CommandRows
      commands={commands}
      menu="help"
      onPick={(c) => {
        onPress(c.id, "help_menu");
        c.run();
      }}
    />
  );
}
