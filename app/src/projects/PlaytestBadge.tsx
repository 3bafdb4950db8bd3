// The count of new playtest reports and crashes on a project. The
// playtests screen it would open is not in this page yet, so the badge is
// a label, not a button, until that screen lands.
import { TEXT } from "../text/text";

export function PlaytestBadge({ count }: { count: number }) {
  const P = TEXT.homeCard.playtests;
  return (
    <span className="zb-count-badge" role="img" aria-label={P.label(count)} title={P.label(count)}>
      {P.count(count)}
    </span>
  );
}
