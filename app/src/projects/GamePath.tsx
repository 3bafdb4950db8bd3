// "Where this game stands" on the continue card: the milestones counted by
// the cloud service, the next one, every step under "See all", and the
// "No AI slop" badge. A refused or unreadable read hides the block. The
// share and Steam presses open screens this page does not have yet, so
// those steps show without a button.
import { useEffect, useState } from "react";
import { TEXT } from "../text/text";
import type { LocalSync } from "../ipc/localSync";
import { readGameIdentity, readGamePath, type GamePathFacts } from "../ipc/contracts/home";
import { badgeCounts, briefProgress, gameAgeDays, gamePathRequestPath, gamePathSteps, nextStep, stepLine, takeNewlyDone, type PathStep } from "./gamePath";
import type { Report } from "./nextSession";

const G = TEXT.homeCard.gamePath;

type Read = { folder: string; key: string; facts: GamePathFacts } | null;

export function DesktopLocalGamePath({
  folderPath,
  brief,
  sync,
  report,
  onOpen,
  onPlay,
}: {
  folderPath: string;
  brief: string | null;
  sync: LocalSync;
  report: Report;
  onOpen: () => void;
  onPlay: (() => void) | null;
}) {
  const [read, setRead] = useState<Read>(null);
  const [all, setAll] = useState(false);
  useEffect(() => {
    let live = true;
    void (async () => {
      const key = readGameIdentity(await sync.invoke("game_identity", { projectFolder: folderPath }));
      const facts = readGamePath(await sync.invoke("community_call", { method: "GET", path: gamePathRequestPath(key), body: null }));
      if (live) setRead({ folder: folderPath, key, facts });
    })().catch(() => {
      // The block stays hidden: nothing here is worth an error on Home.
    });
    return () => {
      live = false;
    };
  }, [folderPath, sync]);
  const shown = read && read.folder === folderPath ? read : null;
  const steps: PathStep[] = shown ? gamePathSteps(shown.facts, briefProgress(brief), brief !== null) : [];
  // Steps done since the last visit are reported once each.
  const doneKey = steps.map((s) => (s.done ? "1" : "0")).join("");
  useEffect(() => {
    if (!shown) return;
    const age = gameAgeDays(shown.facts, Date.now());
    for (const kind of takeNewlyDone(shown.key, steps)) report("desktop.milestone_reached", { kind, gameAgeDays: age });
    // Keyed on what is done; the steps array is new on each draw.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown?.key, doneKey]);
  if (!shown) return null;
  const done = steps.filter((s) => s.done).length;
  const next = nextStep(steps);
  const press = (s: PathStep) => {
    if (s.press === "open") return { label: G.open, run: onOpen };
    if (s.press === "play" && onPlay) return { label: G.play, run: onPlay };
    return null;
  };
  const nextPress = next ? press(next) : null;
  return (
    <section className="zb-game-path" aria-label={G.title}>
      <h3>{G.title}</h3>
      <p className="zb-row">
        <span>{G.milestones}</span>{" "}
        <span role="img" aria-label={G.countSpoken(done, steps.length)}>
          {G.count(done, steps.length)}
        </span>
      </p>
      {next ? (
        <div className="zb-game-path-next">
          <p>
            <strong>{G.next}</strong> {next.next}
          </p>
          <p className="zb-muted">{next.why}</p>
          {nextPress && (
            <button type="button" className="zb-button" onClick={nextPress.run}>
              {nextPress.label}
            </button>
          )}
        </div>
      ) : (
        <div className="zb-game-path-next">
          <p>{G.allDone}</p>
          <p className="zb-muted">{G.allDoneLine}</p>
        </div>
      )}
      <button type="button" className="zb-link-button" aria-expanded={all} onClick={() => setAll((a) => !a)}>
        {all ? G.hideAll : G.seeAll}
      </button>
      {all && (
        <div className="zb-game-path-all">
          <p className="zb-muted">{G.intro}</p>
          <ul>
            {steps.map((s) => (
              <li key={s.kind} className={s.done ? "zb-step-done" : undefined}>
                {stepLine(s)}
              </li>
            ))}
          </ul>
        </div>
      )}
      <div className="zb-badge-block">
        <p>
          <strong>{G.badge}</strong>
          {shown.facts.badge.earned && <span className="zb-pill"> {G.unlocked}</span>}
        </p>
        <p className="zb-muted">{shown.facts.badge.earned ? G.unlockedLine : G.badgeLine}</p>
        <ul className="zb-row zb-badge-counts">
          {badgeCounts(shown.facts).map((c) => {
            const name = c.name === "weeks" ? G.weeks : c.name === "builds" ? G.builds : G.testers;
            return (
              <li key={c.name} aria-label={G.haveSpoken(name, c.count, c.needed)}>
                <span aria-hidden>
                  {name} {G.have(c.count, c.needed)}
                </span>
              </li>
            );
          })}
        </ul>
        <details>
          <summary>{G.howItWorks}</summary>
          <p className="zb-muted">{G.badgeLine}</p>
        </details>
      </div>
    </section>
  );
}
