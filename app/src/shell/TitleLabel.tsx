// The face of a labelled title-bar button: its label, and the glyph that
// stands for it once the bar is too narrow for labels. A folded label is
// only hidden from sight, so the button keeps its accessible name; the
// button carries the label as its tooltip too. The glyph is drawn by CSS,
// so the button's text stays its label alone.
export function TitleLabel({ glyph, text }: { glyph: string; text: string }) {
  return (
    <>
      <span className="zb-title-glyph" data-glyph={glyph} aria-hidden />
      <span className="zb-title-label">{text}</span>
    </>
  );
}
