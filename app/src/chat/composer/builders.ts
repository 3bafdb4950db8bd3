// The line above the box when other chats are building the same game (in
// Build mode): up to two others build beside this one; from three on, a
// Build turn here waits, so the line offers Ask instead.
import { TEXT } from "../../text/text";

export const BUILDS_AT_ONCE = 3;

export function buildersLine(others: readonly string[]): { text: string; full: boolean } | null {
  if (others.length === 0) return null;
  if (others.length >= BUILDS_AT_ONCE) return { text: TEXT.chatTools.manyBuilding(others.length), full: true };
  return { text: TEXT.chatTools.othersBuilding(others.join(" and ")), full: false };
}
