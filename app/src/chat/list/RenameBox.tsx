// A chat's title edited in place, in the sidebar and the Chats list alike:
// Enter saves, Escape cancels without closing what holds the list.
import { TEXT } from "../../text/text";

export function RenameBox({ title, text, className, onText, onSave, onCancel }: { title: string; text: string; className: string; onText: (text: string) => void; onSave: () => void; onCancel: () => void }) {
  return (
    <input
      className={className}
      aria-label={TEXT.director.chats.renameBox(title)}
      value={text}
      autoFocus
      onChange={(e) => onText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter") {
          e.preventDefault();
          onSave();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          onCancel();
        }
      }}
    />
  );
}
