// React hooks over the command client. A component that unmounts stops
// listening, and an answer that arrives after it is dropped.
import { useEffect, useEffectEvent, useState } from "react";
import {
  invoke,
  listen,
  type ArgsParam,
  type CommandAnswer,
  type CommandArgs,
  type CommandName,
  type EventName,
  type EventPayload,
} from "./core";
import { toCommandError, type CommandError } from "./errors";

export type CommandState<T> =
  | { status: "waiting" }
  | { status: "answered"; answer: T }
  | { status: "failed"; error: CommandError };

const WAITING = { status: "waiting" } as const;

function callKey(command: string, argsText: string): string {
  return `${command}\n${argsText}`;
}

// Calls `command` when the component mounts and again whenever the command or
// its arguments (compared as JSON) change; the state is that of the latest call.
export function useCommand<C extends CommandName>(
  command: C,
  ...args: ArgsParam<C>
): CommandState<CommandAnswer<C>> {
  const argsText = JSON.stringify(args[0] ?? {});
  const [settled, setSettled] = useState<{ key: string; state: CommandState<CommandAnswer<C>> } | null>(null);
  useEffect(() => {
    let live = true;
    const key = callKey(command, argsText);
    const callArgs = [JSON.parse(argsText) as CommandArgs<C>] as ArgsParam<C>;
    invoke(command, ...callArgs).then(
      (answer) => {
        if (live) setSettled({ key, state: { status: "answered", answer } });
      },
      (reason: unknown) => {
        if (live) setSettled({ key, state: { status: "failed", error: toCommandError(command, reason) } });
      },
    );
    return () => {
      live = false;
    };
  }, [command, argsText]);
  return settled !== null && settled.key === callKey(command, argsText) ? settled.state : WAITING;
}

// Hears `event` while the component is mounted; the newest `handler` is the
// one called.
export function useEvent<E extends EventName>(event: E, handler: (payload: EventPayload<E>) => void): void {
  const onPayload = useEffectEvent(handler);
  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    void listen(event, (payload) => {
      if (live) onPayload(payload);
    }).then((unlisten) => {
      // Unmounted while the registration was on its way: undo it at once.
      if (live) stop = unlisten;
      else unlisten();
    });
    return () => {
      live = false;
      stop?.();
    };
  }, [event]);
}
