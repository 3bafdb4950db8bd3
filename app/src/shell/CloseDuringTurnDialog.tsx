// Asked when the window is closed while a turn runs; only its buttons close it.
import { useState } from "react";
import { TEXT } from "../text/text";
import { ZbDialog } from "../menus/Zb";
import { closeQuestionCopy, type CloseQuestion } from "./closeDuringTurn";

export function CloseDuringTurnDialog({ question, onAnswer }: { question: CloseQuestion | null; onAnswer: (choice: "quit" | "cancel" | "keep", dontAsk: boolean) => void }) {
  const [dontAsk, setDontAsk] = useState(false);
  if (!question) return null;
  const t = TEXT.appWindow.closeDuringTurn;
  const copy = closeQuestionCopy(question);
  return (
    <ZbDialog open onOpenChange={() => {}} title={copy.title} description={copy.body} alert className="zb-close-turn">
      {copy.dontAsk && (
        <label className="zb-check">
          <input type="checkbox" checked={dontAsk} onChange={(e) => setDontAsk(e.target.checked)} />
          <span>{t.dontAsk}</span>
          <span className="zb-muted">{t.dontAskHelp}</span>
        </label>
      )}
      <div className="zb-row zb-end">
        <button type="button" className="zb-button" onClick={() => onAnswer("quit", copy.dontAsk && dontAsk)}>
          {t.quit}
        </button>
        <button type="button" className="zb-button" onClick={() => onAnswer("cancel", false)}>
          {TEXT.common.cancel}
        </button>
        {copy.keep && (
          <button type="button" className="zb-button zb-primary" autoFocus onClick={() => onAnswer("keep", copy.dontAsk && dontAsk)}>
            {copy.keep}
          </button>
        )}
      </div>
    </ZbDialog>
  );
}
