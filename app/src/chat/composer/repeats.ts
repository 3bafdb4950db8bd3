// User messages that repeat the user's previous message word for word
// (after trimming) are marked under them in the transcript, so a resend by
// mistake is plain to see.
export function repeatedUserMessages(items: readonly { kind: string; key: string; text?: string }[]): Set<string> {
  const out = new Set<string>();
  let last: string | null = null;
  for (const it of items) {
    if (it.kind !== "user" || typeof it.text !== "string") continue;
    const t = it.text.trim();
    if (t !== "" && t === last) out.add(it.key);
    last = t;
  }
  return out;
}
