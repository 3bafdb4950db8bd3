// Answers of the feedback interview commands.
import { fail, isRecord } from "./read";

// `feedback_interview_follow_up` answers {question}; whether the question
// is usable (its length) is the interview's rule, not the shape's.
export function readFollowUpAnswer(v: unknown): string {
  if (!isRecord(v) || typeof v.question !== "string") fail("feedback_interview_follow_up_contract_invalid", "feedback_interview_follow_up");
  return v.question;
}

// `feedback_interview_send` answers nothing worth reading: null or a receipt.
export function readInterviewSent(v: unknown): void {
  if (v !== null && v !== undefined && !isRecord(v)) fail("feedback_interview_send_contract_invalid", "feedback_interview_send");
}
