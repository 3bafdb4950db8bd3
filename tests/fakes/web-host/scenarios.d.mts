// Types of scenarios.mjs for the page's TypeScript tests.
export type Answer = { value: unknown } | { refuse: string } | { pending: true } | { fn: unknown };
export function fakeHostScript(table: Record<string, Answer | Answer[]>): string;
export const CHATS: unknown[];
export function snapshot(chats: unknown[]): unknown;
export function signedOutStart(overrides?: Record<string, Answer | Answer[]>): Record<string, Answer | Answer[]>;
export const SETTINGS: Record<string, Answer>;
export const TEMPLATES: { templates: unknown[] };
export const SCAN_READY: Record<string, unknown>;
export function firstOpenThread(sessionId: string, prompt: string): unknown;
export const GODOT_RECENT: unknown[];
export const UNITY_FACTS: Record<string, unknown>;
export const UNITY_HUB: unknown[];
