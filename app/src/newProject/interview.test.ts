// @vitest-environment node
import { expect, test } from "vitest";
import { answerFollowUp, answerQuestion, clipInterviewAnswer, closedAtEvent, emptyDraft, followUpWritten, readDraft, sendRequest, type Draft } from "./interview";

const choice = (choiceId: string) => ({ kind: "choice" as const, choiceId });
const text = (t: string) => ({ kind: "text" as const, text: t });
const answered = (...steps: [Parameters<typeof answerQuestion>[1], Parameters<typeof answerQuestion>[2]][]) => steps.reduce((d, [id, a]) => answerQuestion(d, id, a), emptyDraft());

test.each([
  ["  a \t b  ", "a b"],
  ["one  \n   two", "one\ntwo"],
  ["a\n\n\n\nb", "a\n\nb"],
  ["x".repeat(1005), "x".repeat(1000)],
  [`${"y".repeat(999)} z`, "y".repeat(999)],
])("clip %j", (input, out) => {
  expect(clipInterviewAnswer(input)).toBe(out);
});

test("changing the first answer drops the stall answer and its follow-up; the next step is stall with its other prompt", () => {
  let d = answered(["stage", choice("nothing")], ["pmf", choice("very")], ["lastSession", text("a cave game")], ["stall", text("jumping")]);
  expect(d.followUp).toEqual({ state: "writing" });
  expect(d.step).toEqual({ at: "followUp" });
  d = followUpWritten(d, "  What did you try?  ");
  expect(d.followUp).toEqual({ state: "asked", question: "What did you try?" });
  d = answerFollowUp(d, text("asked on Discord"));
  expect(d.step).toEqual({ at: "question", id: "value" });
  d = answerQuestion(d, "stage", choice("prototype"));
  expect(d.answers.stall).toBeUndefined();
  expect(d.followUp).toEqual({ state: "none" });
  expect(d.step).toEqual({ at: "question", id: "stall" });
});

test("changing which value prompt applies drops the value answer only", () => {
  const d = answerQuestion(answered(["stage", choice("shared")], ["pmf", choice("very")], ["lastSession", { kind: "skipped" }], ["stall", { kind: "skipped" }], ["value", text("speed")]), "pmf", choice("not"));
  expect(d.answers.value).toBeUndefined();
  expect(d.answers.stall).toEqual({ kind: "skipped" });
  expect(d.step).toEqual({ at: "question", id: "value" });
});

test.each([
  ["", "failed"],
  ["x".repeat(241), "failed"],
  [42, "failed"],
  ["x".repeat(240), "asked"],
])("a follow-up of %j is %s; one after the writing ended is ignored", (q, state) => {
  const writing = answered(["stage", choice("building")], ["pmf", choice("not")], ["lastSession", text("a")], ["stall", text("b")]);
  expect(followUpWritten(writing, q).followUp.state).toBe(state);
  const skipped = answerFollowUp(writing, { kind: "skipped" });
  expect(skipped.followUp).toEqual({ state: "skipped" });
  expect(followUpWritten(skipped, "late")).toBe(skipped);
});

const atContact = (fields: Partial<Draft>): Draft => ({ ...answered(["stage", { kind: "skipped" }], ["pmf", { kind: "skipped" }], ["lastSession", { kind: "skipped" }], ["stall", { kind: "skipped" }], ["value", { kind: "skipped" }]), ...fields });

test.each([
  [{ email: "me@example.com" }, null, { replyByEmail: true, email: "me@example.com" }],
  [{ email: "" }, null, { replyByEmail: false, email: null }],
  [{ email: "me@example" }, null, "Enter an email address, or leave it empty."],
  [{ email: "a b@c.d" }, null, "Enter an email address, or leave it empty."],
  [{ replyByEmail: true }, "saved@example.com", { replyByEmail: true, email: "saved@example.com" }],
  [{ replyByEmail: false }, "saved@example.com", { replyByEmail: false, email: null }],
] as const)("contact %j with account %j", (fields, account, contact) => {
  const r = sendRequest(atContact(fields), account);
  if (typeof contact === "string") expect(r).toEqual({ problem: contact });
  else expect("request" in r && r.request.contact).toEqual(contact);
});

test.each([
  [{ at: "question", id: "lastSession" }, "feedback_closed_at_last_session"],
  [{ at: "question", id: "pmf" }, "feedback_closed_at_pmf"],
  [{ at: "followUp" }, "feedback_closed_at_follow_up"],
  [{ at: "contact" }, "feedback_closed_at_contact"],
  [{ at: "sent" }, null],
] as const)("closing at %j", (step, name) => {
  expect(closedAtEvent(step)).toBe(name);
});

test("stored drafts: unreadable, sent and sending", () => {
  expect(readDraft("junk")).toEqual(emptyDraft());
  expect(readDraft({ answers: { stage: choice("nothing") }, step: { at: "sent" } })).toEqual(emptyDraft());
  const d = readDraft({ answers: { stage: choice("nothing"), pmf: { kind: "text" }, bogus: text("x") }, followUp: { state: "asked", question: "" }, send: "sending", email: 7 });
  expect(d.answers).toEqual({ stage: choice("nothing") });
  expect(d.followUp).toEqual({ state: "none" });
  expect(d.send).toBe("idle");
  expect(d.email).toBe("");
  expect(d.step).toEqual({ at: "question", id: "pmf" });
});
