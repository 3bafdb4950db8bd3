// The menu and dialog primitives every menu and dialog of the page is built
// from, over Radix: focus, keys and layering come from there.
import * as Dialog from "@radix-ui/react-dialog";
import * as Menu from "@radix-ui/react-dropdown-menu";
import type { ReactNode } from "react";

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

export function ZbMenu({ trigger, label, children, width, open, onOpenChange }: { trigger: ReactNode; label: string; children: ReactNode; width?: number; open?: boolean; onOpenChange?: (open: boolean) => void }) {
  return (
    <Menu.Root modal={false} open={open} onOpenChange={onOpenChange}>
      <Menu.Trigger asChild aria-label={label}>
        {trigger}
      </Menu.Trigger>
      <Menu.Portal>
        <Menu.Content className="zb-menu" align="end" sideOffset={4} style={width ? { width } : undefined}>
          {children}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}

export function ZbMenuItem({ children, onSelect, disabled, detail }: { children: ReactNode; onSelect?: () => void; disabled?: boolean; detail?: string | null }) {
  return (
    <Menu.Item className="zb-menu-item" disabled={disabled} onSelect={onSelect}>
      <span>{children}</span>
      {detail && <span className="zb-menu-detail">{detail}</span>}
    </Menu.Item>
  );
}

export function ZbMenuLabel({ children }: { children: ReactNode }) {
  return <Menu.Label className="zb-menu-label">{children}</Menu.Label>;
}

export const ZbMenuSeparator = () => <Menu.Separator className="zb-menu-sep" />;
