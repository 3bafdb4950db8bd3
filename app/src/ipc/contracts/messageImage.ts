// A picture the chat stored with a sent message: a "data:image/" URL, or
// null when the program no longer has it.
import { fail } from "./read";

export const MESSAGE_IMAGE_MAX_CHARS = 64 * 1024 * 1024;

export function readMessageImage(v: unknown): string | null {
  if (v === null) return null;
  if (typeof v !== "string" || !v.startsWith("data:image/") || v.length > MESSAGE_IMAGE_MAX_CHARS) fail("message_image_contract_invalid", "message_image");
  return v;
}
