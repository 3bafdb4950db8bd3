// The split view's rules: how wide each pane is, when the two panes become
// tabs, how the divider moves, which keys act on the panes, and which chats
// the empty beside pane offers.
import { chatRows, type ChatRow, type RowInputs } from "../list/chatRows";

// What the second pane shows. Only a chat is drawn today; the publishing
// tools and the game pane keep their widths here for when they come.
export type BesideKind = "chat" | "publishing" | "game";

export const SPLIT_MIN_PERCENT = 30;
export const SPLIT_MAX_PERCENT = 70;
export const SPLIT_STEP_PERCENT = 5;
// Narrower than twice the beside pane's minimum, the panes become tabs.
export const TABS_BELOW_PX: Readonly<Record<BesideKind, number>> = { chat: 488, publishing: 550, game: 440 };
// Beside the game the main pane keeps at least this much.
export const MAIN_MIN_BESIDE_GAME_PX = 440;
export const PICK_ROWS_MAX = 8;

export const startPercent = (kind: BesideKind) => (kind === "game" ? 42 : 50);

// The main pane's share of the width, within 30 % to 70 % (and, beside the
// game, at least 440 px while that fits under 70 %).
export function clampPercent(percent: number, kind: BesideKind, width: number): number {
  let low = SPLIT_MIN_PERCENT;
  if (kind === "game" && width > 0) low = Math.min(SPLIT_MAX_PERCENT, Math.max(low, (MAIN_MIN_BESIDE_GAME_PX / width) * 100));
  const p = Number.isFinite(percent) ? percent : startPercent(kind);
  return Math.min(SPLIT_MAX_PERCENT, Math.max(low, p));
}

export type SplitLayout = { mode: "tabs" } | { mode: "side"; percent: number };

// `percent` null: the start width.
export function splitLayout(width: number, kind: BesideKind, percent: number | null): SplitLayout {
  if (width < TABS_BELOW_PX[kind]) return { mode: "tabs" };
  return { mode: "side", percent: clampPercent(percent ?? startPercent(kind), kind, width) };
}

// Arrow Left and Arrow Right move the divider 5 % at a time; other keys
// leave it (null).
export function dividerKey(key: string, percent: number, kind: BesideKind, width: number): number | null {
  if (key === "ArrowLeft") return clampPercent(percent - SPLIT_STEP_PERCENT, kind, width);
  if (key === "ArrowRight") return clampPercent(percent + SPLIT_STEP_PERCENT, kind, width);
  return null;
}

// The divider dragged to `x` in a row starting at `left` and `width` wide.
export function dragPercent(x: number, left: number, width: number, kind: BesideKind): number {
  if (!(width > 0)) return startPercent(kind);
  return clampPercent(((x - left) / width) * 100, kind, width);
}

export type PaneKey = "focus_main" | "focus_beside" | "close_beside";

// Ctrl+1, Ctrl+2 and Ctrl+\ (plain Ctrl, no Shift, Alt or Meta).
export function paneKey(e: Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey">): PaneKey | null {
  if (!e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return null;
  if (e.key === "1") return "focus_main";
  if (e.key === "2") return "focus_beside";
  if (e.key === "\\") return "close_beside";
  return null;
}

// The chats the empty beside pane offers: the others in list order, not
// archived, at most 8.
export function besideChoices(x: RowInputs, main: string): ChatRow[] {
  return chatRows(x)
    .filter((r) => r.sessionId !== main && !r.archived)
    .slice(0, PICK_ROWS_MAX);
}
