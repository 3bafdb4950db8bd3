// A failed action as the product hears of it: the action, the public code
// and a detail with addresses, quoted passages and file paths taken out, so
// no user text or path leaves the computer in it.
import { publicFailureCode } from "../chat/records/failures";

export const ACTION_MAX = 64;
export const DETAIL_MAX = 200;

export function actionFailedDetail(text: string): string {
  return text
    .replace(/[^\s@<>"']+@[^\s@<>"']+\.[^\s@<>"']+/g, "<email>")
    .replace(/"[^"]*"|“[^”]*”|'[^'\s][^']*'/g, "<quoted>")
    .replace(/(?:[A-Za-z]:)?(?:[\\/][^\s\\/:;,]+)+[\\/]?|res:\/\/[^\s;,]*/g, "<path>")
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, DETAIL_MAX);
}

export function actionFailedReport(action: string, error: string): { action: string; code: string; detail: string } {
  return { action: action.slice(0, ACTION_MAX), code: publicFailureCode(error) || "no_code", detail: actionFailedDetail(error) };
}
