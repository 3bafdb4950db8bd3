// The menu of a project on Home, at the row's menu button or, by a right
// click, at the pointer. Each row closes the menu and runs the projects
// screen's own action.
import type { ReactNode } from "react";
import { TEXT } from "../text/text";
import { projectMenuEntries, type ProjectMenuFacts, type ProjectMenuItemId } from "./projectMenu";
import { ZbContextMenu, ZbMenu, ZbMenuItem, ZbMenuSeparator } from "./Zb";

export const PROJECT_MENU_WIDTH = 272;

export type ProjectMenuHandlers = Partial<Record<ProjectMenuItemId, () => void>>;

function Rows({ facts, handlers, onPress }: { facts: ProjectMenuFacts; handlers: ProjectMenuHandlers; onPress: (id: ProjectMenuItemId) => void }) {
  return (
    <>
      {projectMenuEntries(facts, handlers).map((e) =>
        e.kind === "separator" ? (
          <ZbMenuSeparator key={`sep-${e.key}`} />
        ) : (
          <ZbMenuItem
            key={e.id}
            detail={e.detail}
            disabledReason={e.reason}
            destructive={e.destructive}
            onSelect={() => {
              onPress(e.id);
              handlers[e.id]?.();
            }}
          >
            {e.label}
          </ZbMenuItem>
        ),
      )}
    </>
  );
}

export function DesktopLocalProjectMenu({
  name,
  facts,
  handlers,
  onPress,
  onOpenChange,
}: {
  name: string;
  facts: ProjectMenuFacts;
  handlers: ProjectMenuHandlers;
  onPress: (id: ProjectMenuItemId) => void;
  onOpenChange?: (open: boolean) => void;
}) {
  const label = TEXT.home.projectActions(name);
  return (
    <ZbMenu
      label={label}
      width={PROJECT_MENU_WIDTH}
      onOpenChange={onOpenChange}
      trigger={
        <button type="button" className="zb-icon-button" aria-label={label}>
          ⋯
        </button>
      }
    >
      <Rows facts={facts} handlers={handlers} onPress={onPress} />
    </ZbMenu>
  );
}

// The same rows at the pointer, on a right click anywhere in `children`.
export function DesktopLocalProjectContextMenu({
  name,
  facts,
  handlers,
  onPress,
  onOpen,
  className,
  children,
}: {
  name: string;
  facts: ProjectMenuFacts;
  handlers: ProjectMenuHandlers;
  onPress: (id: ProjectMenuItemId) => void;
  onOpen?: () => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <ZbContextMenu label={TEXT.home.projectActions(name)} width={PROJECT_MENU_WIDTH} className={className} onOpen={onOpen} menu={<Rows facts={facts} handlers={handlers} onPress={onPress} />}>
      {children}
    </ZbContextMenu>
  );
}
