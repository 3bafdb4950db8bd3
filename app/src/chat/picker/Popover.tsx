// A pill that opens a panel above it: Escape or a press outside closes it
// and gives the focus back to the pill.
import { useEffect, useRef, type ReactNode } from "react";

export function Popover({ open, onOpen, onClose, pill, pillLabel, pillTitle, panelLabel, className, children, width = 340, closeOnLeave = false, below = false }: {
  open: boolean;
  onOpen: () => void;
  onClose: () => void;
  pill: ReactNode;
  pillLabel: string;
  pillTitle?: string;
  panelLabel: string;
  className?: string;
  children: ReactNode;
  width?: number;
  // Close when the focus leaves the panel; open below the pill.
  closeOnLeave?: boolean;
  below?: boolean;
}) {
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  });
  // The focus moves in once, when the panel opens.
  useEffect(() => {
    if (!open) return;
    const first = panel.current?.querySelector<HTMLElement>("input, button:not([disabled]), [tabindex='0']");
    first?.focus();
    const down = (e: PointerEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) close.current();
    };
    document.addEventListener("pointerdown", down);
    return () => document.removeEventListener("pointerdown", down);
  }, [open]);
  return (
    <div className="zb-popover-root" ref={root}>
      <button
        ref={button}
        type="button"
        className={`zb-button zb-pill ${className ?? ""}`}
        aria-label={pillLabel}
        title={pillTitle}
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => (open ? onClose() : onOpen())}
      >
        {pill}
      </button>
      {open && (
        <div
          ref={panel}
          className={below ? "zb-popover zb-popover-below" : "zb-popover"}
          role="dialog"
          aria-label={panelLabel}
          style={{ width }}
          onBlur={(e) => {
            // Only a focus that went somewhere else closes it: a field that
            // goes away (a saved rename) leaves the focus nowhere.
            if (closeOnLeave && e.relatedTarget && !root.current?.contains(e.relatedTarget)) onClose();
          }}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              e.preventDefault();
              e.stopPropagation();
              onClose();
              button.current?.focus();
            }
          }}
        >
          {children}
        </div>
      )}
    </div>
  );
}
