// When the title bar's labels fold into their glyphs. The widest bar in a
// chat (app menu, "Publishing tools", "Open editor", "Chats", "Split",
// settings, the account menu, the caption buttons, the insets) needs about
// this many pixels with its labels; below it they would crowd the drag
// region or wrap.
export const TITLE_LABELS_MIN_WIDTH = 720;

// `width` is the bar's own width; 0 (not measured yet) keeps the labels.
export function titleLabelsFold(width: number): boolean {
  return width > 0 && width < TITLE_LABELS_MIN_WIDTH;
}
