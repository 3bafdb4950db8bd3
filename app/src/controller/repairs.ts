// Request texts of the automatic repair turns. All share one rule that keeps
// the text within REPAIR_TEXT_MAX characters: a line is added while the
// running length plus its own plus 40 stays within the cap; lines left out
// are counted in a last line.
import { TEXT } from "../text/text";

export const REPAIR_TEXT_MAX = 4000;
const S = TEXT.director.sending;

export function repairRequest(head: string, items: readonly string[], tail: string, more: (n: number) => string): string {
  let length = head.length + tail.length + 4;
  const lines: string[] = [];
  let left = 0;
  for (const item of items) {
    const line = `- ${item}`;
    if (length + line.length + 40 <= REPAIR_TEXT_MAX) {
      lines.push(line);
      length += line.length + 1;
    } else left++;
  }
  if (left > 0) lines.push(more(left));
  return [head, ...lines, tail].join("\n");
}

export const scriptsRepairText = (scripts: readonly string[]) => repairRequest(S.scriptsHead, scripts, S.scriptsTail, S.moreChecked);

export const runErrorsRepairText = (errors: readonly string[]) =>
  repairRequest(
    S.runErrorsHead,
    errors.map((e) => e.replace(/\s*[\r\n]+\s*/g, " ")),
    S.runErrorsTail,
    S.moreLogged,
  );

export const findingsRepairText = (findings: readonly string[]) => repairRequest(S.findingsHead, findings, S.findingsTail, S.moreChecked);
