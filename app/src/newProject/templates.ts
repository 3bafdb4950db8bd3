// Rules of the New project dialog's template and Git author fields.
import { TEXT } from "../text/text";
import { errorCode, errorText } from "../ipc/errors";
import { storageSize } from "../settings/rules";
import type { TemplateEntry, TemplateKind, TemplateProgress, TemplateStep } from "../ipc/contracts/templates";

const STEP_ORDER: readonly TemplateStep[] = ["download", "unpack", "import"];

// Templates of the chosen kind; all of them without a kind.
export function templatesOfKind(list: readonly TemplateEntry[], kind: TemplateKind | null): TemplateEntry[] {
  return kind ? list.filter((t) => t.worldKind === kind) : [...list];
}

export function templateDetail(t: TemplateEntry): string {
  const parts = [t.sizeBytes !== null ? storageSize(t.sizeBytes) : null, t.godotVersion ? TEXT.newProjectTemplates.godot(t.godotVersion) : null, t.language];
  return TEXT.newProjectTemplates.detail(parts.filter((p): p is string => p !== null));
}

// Progress of the template being made: another template's events are not
// this one's, and steps only move forward.
export function nextProgress(current: TemplateProgress | null, id: string, event: TemplateProgress | null): TemplateProgress | null {
  if (!event || event.id !== id) return current;
  if (current && STEP_ORDER.indexOf(event.step) < STEP_ORDER.indexOf(current.step)) return current;
  return event;
}

export function progressLine(p: TemplateProgress): string {
  const T = TEXT.newProjectTemplates;
  const word = T.steps[p.step];
  if (p.step === "import") return word;
  return p.total !== null ? T.ofTotal(word, storageSize(p.received), storageSize(p.total)) : T.received(word, storageSize(p.received));
}

// A cancelled download says so; another failure says its sentence, the
// text after the code and colon, or asks to try again.
export function templateFailure(error: unknown): string {
  const T = TEXT.newProjectTemplates;
  if (errorCode(error) === "template_cancelled") return T.cancelled;
  const text = errorText(error);
  const colon = text.indexOf(":");
  const sentence = colon >= 0 ? text.slice(colon + 1).trim() : "";
  return sentence !== "" ? sentence : T.tryAgain;
}

// Text without blanks or "@", an "@", text, a dot and text.
export function validEmail(email: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email.trim());
}

export type Author = { name: string; email: string };

// The line under the e-mail field: only a typed, non-empty, invalid address.
export function authorEmailProblem(a: Author): string | null {
  return a.email.trim() !== "" && !validEmail(a.email) ? TEXT.newProjectTemplates.enterEmail : null;
}

export function authorComplete(a: Author): boolean {
  return a.name.trim() !== "" && validEmail(a.email);
}

export type HeldFacts = {
  nameProblem: string | null;
  hasLocation: boolean;
  fromTemplate: boolean;
  templateChosen: boolean;
  templatesLoading: boolean;
  // Git is on and git knows no author: one must be typed.
  authorNeeded: boolean;
  author: Author;
  tooLong: boolean;
};

// Why Create is held, the first reason in this order; null when it is not.
export function heldReason(f: HeldFacts): string | null {
  const N = TEXT.newProject;
  const T = TEXT.newProjectTemplates;
  if (f.nameProblem) return f.nameProblem;
  if (!f.hasLocation) return N.noLocation;
  if (f.fromTemplate && !f.templateChosen) return T.chooseTemplate;
  if (f.fromTemplate && f.templatesLoading) return T.reading;
  if (f.authorNeeded && !authorComplete(f.author)) return T.gitAuthorMissing;
  if (f.tooLong) return N.tooLong;
  return null;
}
