// The answer of `chat_messages`: every stored message of one chat. A list
// that is not a list, holds a malformed message, or a message of another
// chat is refused whole.
import { CommandError } from "../errors";
import { normalizeMessage, type Message } from "./snapshot";

export const CHAT_MESSAGES_INVALID = "chat_messages_invalid";

export function readChatMessages(v: unknown, chatId: string): Message[] {
  const refuse = () => new CommandError("chat_messages", CHAT_MESSAGES_INVALID);
  if (!Array.isArray(v)) throw refuse();
  return v.map((m) => {
    let read: Message;
    try {
      read = normalizeMessage(m);
    } catch {
      throw refuse();
    }
    if (read.chatId !== chatId) throw refuse();
    return read;
  });
}
