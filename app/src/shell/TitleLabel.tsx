// The face of a labelled title-bar button: its label, and the glyph that
// stands for it once the bar is too narrow for labels. A folded label is
// only hidden from sight, so the button keeps its accessible name; the
// button carries the label as its tooltip too.
export function TitleLabel({ glyph, text }: { glyph: string; text: string }) {
  return (
    <>
      <span className="zb-title-glyph" aria-hidden>
        {glyph}
      </span>
      <span className="zb-title-label">{text}</span>
    </>
  );
}
