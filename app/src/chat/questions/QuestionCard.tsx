// The card of the open question above the composer: a pager over the
// questions, numbered choices with the user's own answer last, and Answer
// (Ctrl+Enter). A permission-only card answers on the first choice.
import { useState } from "react";
import { TEXT } from "../../text/text";
import { cleanLabel, composeAnswers, initialChoice, isDecisionCard, recommendedAnswers, withTypedAnswer, type Answers, type AskLine, type Choice } from "./ask";

const A = TEXT.director.ask;

export type QuestionUi = {
  page: number;
  choices: Choice[];
  setPage(p: number): void;
  choose(index: number, c: Choice): void;
  // A page turn that also settles the choices (the own text kept per question).
  turn(p: number, choices: Choice[]): void;
};

export function useQuestionUi(ask: AskLine | null, key: string | null): QuestionUi {
  const [state, setState] = useState<{ key: string | null; page: number; choices: Choice[] }>({ key: null, page: 0, choices: [] });
  const current = state.key === key ? state : { key, page: 0, choices: ask ? ask.questions.map(initialChoice) : [] };
  return {
    page: current.page,
    choices: current.choices,
    setPage: (page) => setState({ ...current, page }),
    choose: (index, c) => setState({ ...current, choices: current.choices.map((x, i) => (i === index ? c : x)) }),
    turn: (page, choices) => setState({ ...current, page, choices }),
  };
}

// A question's detail: a unified diff with its added and removed lines
// marked, else plain text.
function QuestionDetail({ text }: { text: string }) {
  if (!text.startsWith("--- ") && !text.startsWith("@@")) return <pre className="zb-question-detail">{text}</pre>;
  return (
    <pre className="zb-mono zb-diff">
      {text.split("\n").map((l, i) => (
        <span key={i} className={l.startsWith("+++") || l.startsWith("---") ? undefined : l[0] === "+" ? "zb-diff-add" : l[0] === "-" ? "zb-diff-del" : l.startsWith("@@") ? "zb-diff-hunk" : undefined}>
          {l}
          {"\n"}
        </span>
      ))}
    </pre>
  );
}

export type AnswerKind = "option" | "own" | "skipped" | "typed_instead";

export function QuestionCard({
  ask,
  ui,
  typed,
  sending,
  failure,
  onAnswer,
  onPage,
}: {
  ask: AskLine;
  ui: QuestionUi;
  typed: string;
  sending: boolean;
  failure: string | null;
  onAnswer: (answers: Answers, kind: AnswerKind) => void;
  // Turn to another question; the screen keeps the box's text with its question.
  onPage: (to: number) => void;
}) {
  const decision = isDecisionCard(ask);
  const q = ask.questions[ui.page] ?? ask.questions[0];
  const shown = withTypedAnswer(ui.choices, ui.page, typed);
  const choice = shown[ui.page] ?? initialChoice(q);
  const many = ask.questions.length > 1;
  const last = ui.page >= ask.questions.length - 1;
  const header = decision ? (q.header ?? A.asks) : q.header ? A.asksHeader(q.header) : A.asks;
  // The current question takes the box's text as its own answer.
  const submit = () => {
    const choices = shown;
    onAnswer(composeAnswers(ask, choices), choices.some((c) => "own" in c) ? "own" : "option");
  };
  const ownLabel = decision ? A.ownDecision : typed.trim() ? A.ownTyped : A.own;
  return (
    <section className="zb-question" aria-label={header} data-request={String(ask.requestId)}>
      <header className="zb-row">
        <strong>{header}</strong>
        {many && (
          <span className="zb-row zb-pager">
            <button type="button" className="zb-icon-button" aria-label={ui.page === 0 ? A.first : A.previous} disabled={ui.page === 0} onClick={() => onPage(ui.page - 1)}>
              ‹
            </button>
            <span>{A.pager(ui.page + 1, ask.questions.length)}</span>
            <button type="button" className="zb-icon-button" aria-label={last ? A.last : A.next} disabled={last} onClick={() => onPage(ui.page + 1)}>
              ›
            </button>
          </span>
        )}
      </header>
      <p className="zb-question-text">{q.question}</p>
      {q.detail && <QuestionDetail text={q.detail} />}
      <div role="radiogroup" aria-label={q.question} className="zb-choices">
        {q.options.map((o, i) => {
          const checked = "option" in choice && choice.option === i;
          return (
            <button
              key={i}
              type="button"
              role="radio"
              aria-checked={checked}
              className="zb-choice"
              disabled={sending}
              title={sending ? A.alreadyAnswered : undefined}
              onClick={() => {
                if (decision) onAnswer({ [q.key]: cleanLabel(o.label) }, "option");
                else ui.choose(ui.page, { option: i });
              }}
            >
              <span className="zb-choice-n">{i + 1}</span>
              <span>
                {cleanLabel(o.label)}
                {i === 0 && !decision && <span className="zb-badge">{A.recommended}</span>}
                {o.description && <span className="zb-muted zb-choice-detail">{o.description}</span>}
              </span>
            </button>
          );
        })}
        <button type="button" role="radio" aria-checked={"own" in choice} className="zb-choice" disabled={sending} onClick={() => ui.choose(ui.page, { own: typed })}>
          <span className="zb-choice-n">{q.options.length + 1}</span>
          <span>{ownLabel}</span>
        </button>
      </div>
      {failure && (
        <p className="zb-danger-text" role="alert">
          {`${A.notReached} ${failure} ${A.sendAgainHint}`}
        </p>
      )}
      {!decision && (
        <div className="zb-row zb-end">
          <button type="button" className="zb-button" disabled={sending} onClick={() => onAnswer(recommendedAnswers(ask), "skipped")}>
            {A.useRecommended}
          </button>
          {last ? (
            <button type="button" className="zb-button zb-primary" disabled={sending} onClick={submit}>
              {failure ? A.sendAgain : A.answer}
            </button>
          ) : (
            <button type="button" className="zb-button zb-primary" onClick={() => onPage(ui.page + 1)}>
              {A.nextButton}
            </button>
          )}
        </div>
      )}
    </section>
  );
}
