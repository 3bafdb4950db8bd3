// The menu and dialog primitives every menu and dialog of the page is built
// from, over Radix: focus, keys and layering come from there.
import * as Dialog from "@radix-ui/react-dialog";
import * as Menu from "@radix-ui/react-dropdown-menu";
import { useRef, useState, type KeyboardEvent, type ReactNode } from "react";

export function ZbDialog({
  open,
  onOpenChange,
  title,
  hiddenTitle,
  children,
  className,
  alert,
  description,
  focusLast,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  hiddenTitle?: boolean;
  children: ReactNode;
  className?: string;
  alert?: boolean;
  description?: string;
  // Open with the last enabled button focused instead of the first field.
  focusLast?: boolean;
}) {
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="zb-scrim" />
        <Dialog.Content
          className={`zb-dialog ${className ?? ""}`}
          role={alert ? "alertdialog" : "dialog"}
          aria-describedby={undefined}
          onEscapeKeyDown={alert ? (e) => e.preventDefault() : undefined}
          onPointerDownOutside={alert ? (e) => e.preventDefault() : undefined}
          onInteractOutside={alert ? (e) => e.preventDefault() : undefined}
          onOpenAutoFocus={
            focusLast
              ? (e) => {
                  e.preventDefault();
                  const buttons = (e.currentTarget as HTMLElement | null)?.querySelectorAll<HTMLButtonElement>("button:not([disabled])");
                  buttons?.[buttons.length - 1]?.focus();
                }
              : undefined
          }
        >
          <Dialog.Title className={hiddenTitle ? "zb-hidden" : "zb-dialog-title"}>{title}</Dialog.Title>
          {description && <Dialog.Description className="zb-dialog-body">{description}</Dialog.Description>}
          {children}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

export const ZbDialogClose = Dialog.Close;

// Every menu keeps this far from the window's edges.
const EDGE = 8;
const MENU_WIDTH = 232;
const SUBMENU_WIDTH = 220;

// Tab closes a menu; focus stays where it was before it opened.
function closeOnTab(close: () => void) {
  return (e: KeyboardEvent) => {
    if (e.key !== "Tab") return;
    e.preventDefault();
    close();
  };
}

function useOpen(open: boolean | undefined, onOpenChange: ((open: boolean) => void) | undefined) {
  const [own, setOwn] = useState(false);
  const shown = open ?? own;
  const set = (o: boolean) => {
    if (open === undefined) setOwn(o);
    onOpenChange?.(o);
  };
  return [shown, set] as const;
}

// A menu under its trigger, aligned to its start, not modal.
export function ZbMenu({
  trigger,
  label,
  children,
  width = MENU_WIDTH,
  open,
  onOpenChange,
  onTriggerPress,
  onCloseAutoFocus,
}: {
  trigger: ReactNode;
  label: string;
  children: ReactNode;
  width?: number;
  open?: boolean;
  onOpenChange?: (open: boolean) => void;
  // Called as the trigger is pressed, before focus moves to it.
  onTriggerPress?: () => void;
  // Called as the menu closes, before focus returns to the trigger.
  onCloseAutoFocus?: (e: Event) => void;
}) {
  const [shown, setShown] = useOpen(open, onOpenChange);
  return (
    <Menu.Root modal={false} open={shown} onOpenChange={setShown}>
      <Menu.Trigger
        asChild
        aria-label={label}
        onPointerDown={() => onTriggerPress?.()}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " " || e.key === "ArrowDown") onTriggerPress?.();
        }}
      >
        {trigger}
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content
          className="zb-menu"
          align="start"
          sideOffset={4}
          collisionPadding={EDGE}
          loop
          style={{ width }}
          aria-label={label}
          onKeyDown={closeOnTab(() => setShown(false))}
          onCloseAutoFocus={onCloseAutoFocus}
        >
          {children}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

export type MenuAnchor = { x: number; y: number; width?: number; height?: number };

function AnchoredContent({
  at,
  label,
  open,
  onOpenChange,
  width,
  align,
  offset,
  children,
}: {
  at: MenuAnchor | null;
  label: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  width: number;
  align: "start" | "end";
  offset: number;
  children: ReactNode;
}) {
  return (
    <Menu.Root modal={false} open={open && at !== null} onOpenChange={onOpenChange}>
      <Menu.Trigger asChild>
        <span
          aria-hidden
          tabIndex={-1}
          className="zb-menu-anchor"
          style={{ position: "fixed", left: at?.x ?? 0, top: at?.y ?? 0, width: at?.width ?? 0, height: at?.height ?? 0, pointerEvents: "none" }}
        />
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="zb-menu" align={align} sideOffset={offset} collisionPadding={EDGE} loop style={{ width }} aria-label={label} onKeyDown={closeOnTab(() => onOpenChange(false))}>
          {children}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

// A menu that opens at a rectangle or a point, aligned to its end.
export function ZbAnchoredMenu({
  at,
  label,
  open,
  onOpenChange,
  width = MENU_WIDTH,
  children,
}: {
  at: MenuAnchor | null;
  label: string;
  open: boolean;
  onOpenChange: (open: boolean) => void;
  width?: number;
  children: ReactNode;
}) {
  return (
    <AnchoredContent at={at} label={label} open={open} onOpenChange={onOpenChange} width={width} align="end" offset={6}>
      {children}
    </AnchoredContent>
  );
}

// A menu at the pointer, opened by a right click on `children`.
export function ZbContextMenu({
  label,
  menu,
  children,
  width = MENU_WIDTH,
  className,
  onOpen,
}: {
  label: string;
  menu: ReactNode;
  children: ReactNode;
  width?: number;
  className?: string;
  // Called as it opens; returning false keeps the browser's own menu.
  onOpen?: () => boolean | void;
}) {
  const [at, setAt] = useState<MenuAnchor | null>(null);
  return (
    <div
      className={className}
      onContextMenu={(e) => {
        if (onOpen?.() === false) return;
        e.preventDefault();
        setAt({ x: e.clientX, y: e.clientY });
      }}
    >
      {children}
      <AnchoredContent at={at} label={label} open={at !== null} onOpenChange={(o) => !o && setAt(null)} width={width} align="start" offset={2}>
        {menu}
      </AnchoredContent>
    </div>
  );
}

// How far a submenu sits from its row: 4 px when it fits on either side;
// otherwise it slides back over its parent until it fits in the window.
export function submenuSideOffset(row: { left: number; right: number }, windowWidth: number, submenuWidth: number): number {
  const roomRight = windowWidth - EDGE - row.right - 4;
  const roomLeft = row.left - EDGE - 4;
  if (roomRight >= submenuWidth || roomLeft >= submenuWidth) return 4;
  return 4 + Math.max(roomRight - submenuWidth, EDGE - row.right);
}

export function ZbMenuSub({
  label,
  children,
  width = SUBMENU_WIDTH,
  icon,
  onOpen,
}: {
  label: string;
  children: ReactNode;
  width?: number;
  icon?: string;
  onOpen?: () => void;
}) {
  const row = useRef<HTMLDivElement>(null);
  const [offset, setOffset] = useState(4);
  return (
    <Menu.Sub
      onOpenChange={(o) => {
        if (!o) return;
        const r = row.current?.getBoundingClientRect();
        if (r) setOffset(submenuSideOffset(r, window.innerWidth, width));
        onOpen?.();
      }}
    >
      <Menu.SubTrigger ref={row} className="zb-menu-item zb-menu-subtrigger">
        <span className="zb-menu-line">
          {icon && (
            <span className="zb-menu-icon" aria-hidden>
              {icon}
            </span>
          )}
          <span className="zb-menu-text">{label}</span>
          <span className="zb-menu-mark" aria-hidden>
            ›
          </span>
        </span>
      </Menu.SubTrigger>
      <Menu.Portal>
        <Menu.SubContent className="zb-menu" sideOffset={offset} alignOffset={-6} collisionPadding={EDGE} loop style={{ width }} aria-label={label}>
          {children}
        </Menu.SubContent>
      </Menu.Portal>
    </Menu.Sub>
  );
}

type ItemProps = {
  children: ReactNode;
  onSelect?: () => void;
  disabled?: boolean;
  // When set the item is unavailable and this is its second line.
  disabledReason?: string | null;
  detail?: string | null;
  icon?: string;
  shortcut?: string | null;
  trailing?: ReactNode;
  destructive?: boolean;
};

function ItemBody({ children, detail, disabledReason, icon, shortcut, trailing }: ItemProps) {
  const second = disabledReason ?? detail;
  return (
    <>
      <span className="zb-menu-line">
        {icon && (
          <span className="zb-menu-icon" aria-hidden>
            {icon}
          </span>
        )}
        <span className="zb-menu-text">{children}</span>
        {shortcut && <kbd className="zb-menu-shortcut">{shortcut}</kbd>}
        {trailing}
      </span>
      {second && <span className="zb-menu-detail">{second}</span>}
    </>
  );
}

export function ZbMenuItem(props: ItemProps) {
  const off = props.disabled === true || (props.disabledReason ?? null) !== null;
  return (
    <Menu.Item className={`zb-menu-item${props.destructive ? " zb-menu-destructive" : ""}`} disabled={off} onSelect={props.onSelect}>
      <ItemBody {...props} />
    </Menu.Item>
  );
}

export function ZbMenuCheckItem({ checked, onCheckedChange, ...props }: ItemProps & { checked: boolean; onCheckedChange: (checked: boolean) => void }) {
  const off = props.disabled === true || (props.disabledReason ?? null) !== null;
  return (
    <Menu.CheckboxItem className="zb-menu-item" disabled={off} checked={checked} onCheckedChange={onCheckedChange}>
      <ItemBody
        {...props}
        trailing={
          <Menu.ItemIndicator className="zb-menu-mark" aria-hidden>
            ✓
          </Menu.ItemIndicator>
        }
      />
    </Menu.CheckboxItem>
  );
}

export function ZbMenuLabel({ children }: { children: ReactNode }) {
  return <Menu.Label className="zb-menu-label">{children}</Menu.Label>;
}

export const ZbMenuSeparator = () => <Menu.Separator className="zb-menu-sep" />;

// One of a set of choices (a transcript view, say), checked when in effect.
export function ZbMenuChoices({ value, options, onChange }: { value: string; options: ReadonlyArray<{ value: string; label: string }>; onChange: (value: string) => void }) {
  return (
    <Menu.RadioGroup value={value} onValueChange={onChange}>
      {options.map((o) => (
        <Menu.RadioItem key={o.value} value={o.value} className="zb-menu-item zb-menu-choice">
          <span>
            <Menu.ItemIndicator className="zb-menu-check" aria-hidden="true">✓</Menu.ItemIndicator>
            {o.label}
          </span>
        </Menu.RadioItem>
      ))}
    </Menu.RadioGroup>
  );
}
