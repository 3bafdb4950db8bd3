// Sizes the composer measures in UTF-8 bytes, and the words of sizes and
// token counts.
import { DIRECTOR_MESSAGE_MAX_UTF8_BYTES } from "../records/failures";

export const SEND_INTO_TURN_MAX_UTF8_BYTES = 16384;
export const SEND_CAP_KB = Math.round(DIRECTOR_MESSAGE_MAX_UTF8_BYTES / 1000);

const encoder = new TextEncoder();

export function utf8Bytes(text: string): number {
  return encoder.encode(text).length;
}

export function isOverSendCap(text: string): boolean {
  return utf8Bytes(text.trim()) > DIRECTOR_MESSAGE_MAX_UTF8_BYTES;
}

// Kilobytes of 1000 bytes with one decimal.
export const kilobytes = (bytes: number) => (bytes / 1000).toFixed(1);

// Token counts: whole thousands, then millions with one decimal below 10 M
// and no trailing ".0"; 999,500 reads "1M".
export function tokenLabel(n: number): string {
  const one = (x: number) => x.toFixed(1).replace(/\.0$/, "");
  if (n < 1000) return String(Math.max(0, Math.round(n)));
  // Whole thousands: 1,500 reads "2K", 999,499 "999K".
  if (n < 999_500) return `${Math.round(n / 1000)}K`;
  const m = n / 1_000_000;
  if (m < 9.95) return `${one(m)}M`;
  return `${Math.round(m)}M`;
}
