// Types of scenarios.mjs for the page's TypeScript tests.
export type Answer = { value: unknown } | { refuse: string } | { pending: true } | { fn: unknown };
export function fakeHostScript(table: Record<string, Answer | Answer[]>): string;
export const CHATS: unknown[];
export function snapshot(chats: unknown[]): unknown;
export function signedOutStart(overrides?: Record<string, Answer | Answer[]>): Record<string, Answer | Answer[]>;
export const SETTINGS: Record<string, Answer>;
export const TEMPLATES: { templates: unknown[] };
export const SCAN_READY: Record<string, unknown>;
export function reconcileReport(conflicts: { kind: string; path: string; detail: string }[]): string;
export const RECONCILE_CLEAN: string;
export const NOTHING_TO_REMOVE: Record<string, unknown>;
export const REMOVAL_PLAN: Record<string, unknown>;
export const REMOVAL_PLAN_IN_USE: Record<string, unknown>;
export const REMOVAL_DONE: Record<string, unknown>;
export const REMOVAL_KEPT: Record<string, unknown>;
