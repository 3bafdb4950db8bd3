// The typed command client: every call site reaches the program through
// `invoke` and `listen` here. The host's command module loads on first use.
//
// The types come from two files that a generator writes at build time from
// the program's command registry and record declarations (the checked-in
// copies stand in until it exists). Each starts "// generated; do not edit."
//
// generated/commands.ts exports
//   - `JsonValue`, the free-form JSON value;
//   - one `interface <RecordName>` per record that an argument, answer or
//     event payload uses, named by its record name, one field per declared key:
//     required `key: T`; optional written as null `key: T | null`; optional
//     left out, defaulted and omitted-when-empty `key?: T`;
//   - one `type <EnumName> = "a" | "b" | ...` per enumeration used;
//   - one `interface Commands` with one member per registered command:
//       "<name>": { args: { <key>: T; <optional key>?: T | null; ... }; answer: A };
//     args lists the payload keys in registration order (injected parameters
//     such as the application handle do not appear), optional ones (a
//     std::optional parameter) as `?: T | null`; a command without payload keys
//     has `args: Record<string, never>`. The answer is `null` for a body that
//     answers nothing (void or Status), else the type of its value (the T of
//     Result<T>).
// generated/events.ts exports one `interface Events` with one member per
// event, "<event name>": <payload type>, and imports record types from
// ./commands.
// Types: text string; boolean boolean; every integer and float number; JSON
// value JsonValue; optional T `T | null`; list of T `T[]`; map of text to V
// `Record<string, V>`; a record or enumeration its name.
import "../host/globals";
import type { Commands } from "./generated/commands";
import type { Events } from "./generated/events";
import { toCommandError } from "./errors";
import type { PlannedCommands, PlannedEvents } from "./plannedCommands";

// The window shell's own operations the page calls; the registry does not
// hold them, so they are declared here in the same form.
export interface ShellOperations {
  "plugin:app|version": { args: Record<string, never>; answer: string };
  "plugin:window|close": { args: Record<string, never>; answer: null };
  "plugin:window|minimize": { args: Record<string, never>; answer: null };
  "plugin:window|toggle_maximize": { args: Record<string, never>; answer: null };
}

// A planned command the registry now holds is typed by the registry.
type PageCommands = Omit<PlannedCommands, keyof Commands>;
type AllCommands = Commands & ShellOperations & PageCommands;

export type CommandName = Extract<keyof AllCommands, string>;
export type CommandArgs<C extends CommandName> = AllCommands[C]["args"];
export type CommandAnswer<C extends CommandName> = AllCommands[C]["answer"];
// The window shell's own events (files dragged onto the window), outside
// the registry's declarations.
export interface ShellEvents {
  "zembrook://drag-drop": { paths: string[]; position: { x: number; y: number } };
}
type AllEvents = Events & ShellEvents & Omit<PlannedEvents, keyof Events | keyof ShellEvents>;
export type EventName = Extract<keyof AllEvents, string>;
export type EventPayload<E extends EventName> = AllEvents[E];

// A command whose payload keys are all optional may be called without args.
export type ArgsParam<C extends CommandName> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

export type Invoke = <C extends CommandName>(command: C, ...args: ArgsParam<C>) => Promise<CommandAnswer<C>>;

let shellCommands: Promise<typeof import("./shellCommands")> | null = null;
function load() {
  shellCommands ??= import("./shellCommands");
  return shellCommands;
}

export function hasShellIpc(win: Window = window): boolean {
  return typeof win.__ZEMBROOK_IPC__?.invoke === "function";
}

// Resolves with the command's answer; every failure rejects with a CommandError.
export async function invoke<C extends CommandName>(command: C, ...args: ArgsParam<C>): Promise<CommandAnswer<C>> {
  try {
    const m = await load();
    // The answer's type is the registry's word for what the body returns (a
    // planned command's is unknown, which makes the lint call this needless).
    // eslint-disable-next-line @typescript-eslint/no-unnecessary-type-assertion
    return (await m.invoke(command, args[0])) as CommandAnswer<C>;
  } catch (reason) {
    throw toCommandError(command, reason);
  }
}

// Registers a handler; the returned function stops it. A registration that
// fails leaves the feature without the notice: it returns a stop that does nothing.
export async function listen<E extends EventName>(
  event: E,
  handler: (payload: EventPayload<E>) => void,
): Promise<() => void> {
  try {
    const m = await load();
    return await m.listen(event, (payload) => handler(payload as EventPayload<E>));
  } catch {
    return () => {};
  }
}
