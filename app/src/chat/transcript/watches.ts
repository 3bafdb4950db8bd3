// The working line's watches: what the Godot editor is busy with, and a
// step that has gone quiet (Blender asked every 5 s for its idle time).
import { useCallback, useEffect, useState } from "react";
import { useEvent } from "../../ipc/hooks";
import type { LocalSync } from "../../ipc/localSync";
import { readBlenderCallActivity, readEditorBusy, type BusyEntry } from "../../ipc/contracts/liveTurn";
import { BLENDER_POLL_MS, busyEntry, busySince, isBlenderStep, stallView, STEP_STALL_SNOOZE_MS, type StallView } from "./working";
import type { ActionItem } from "../steps/steps";

export const EDITOR_BUSY_EVENT = "desktop_editor_busy";

export type EditorBusyState = { entry: BusyEntry; since: number } | null;

// The editor's work for this chat: asked once, then followed through its
// event. A report for another chat, or one breaking its form, counts as idle.
export function useEditorBusy(sync: LocalSync, chatId: string): EditorBusyState {
  const [busy, setBusy] = useState<EditorBusyState>(null);
  const take = useCallback(
    (payload: unknown) => {
      let doing: BusyEntry[] = [];
      try {
        const r = readEditorBusy(payload);
        if (r.chatId === chatId) doing = r.doing;
      } catch {
        doing = [];
      }
      const entry = busyEntry(doing);
      const at = Date.now();
      setBusy((was) => (entry ? { entry, since: busySince(doing, at, was?.since ?? null) } : null));
    },
    [chatId],
  );
  useEffect(() => {
    let live = true;
    sync.invoke("editor_busy").then(
      (v) => live && take(v),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [sync, take]);
  useEvent(EDITOR_BUSY_EVENT, take);
  return busy;
}

export type StepStall = StallView & { blender: boolean; snooze: () => void };

// The running step's stall: for a Blender step the idle time Blender
// reports, for others the time since the step last changed.
export function useStepStall(sync: LocalSync, folder: string | null, step: ActionItem | null, now: number): StepStall {
  const blender = !!step && !!folder && isBlenderStep(step.tool);
  const stepKey = step?.key ?? null;
  // What is known of the current step; a new step starts afresh, a changed
  // one (news) restarts its quiet time.
  const [track, setTrack] = useState<{ step: ActionItem | null; changedAt: number; snoozedUntil: number; idle: { ms: number | null; at: number } | null }>({ step, changedAt: now, snoozedUntil: 0, idle: null });
  if (track.step !== step) {
    const same = track.step?.key === stepKey;
    setTrack({ step, changedAt: now, snoozedUntil: same ? track.snoozedUntil : 0, idle: same ? track.idle : null });
  }
  useEffect(() => {
    if (!blender || !folder) return;
    let live = true;
    const ask = () =>
      sync.invoke("blender_call_activity", { folder }).then(
        (v) => {
          if (!live) return;
          let ms: number | null = null;
          try {
            ms = readBlenderCallActivity(v)?.idleMs ?? null;
          } catch {
            ms = null;
          }
          const at = Date.now();
          setTrack((t) => (t.step?.key === stepKey ? { ...t, idle: { ms, at } } : t));
        },
        () => {
          if (live) setTrack((t) => (t.step?.key === stepKey ? { ...t, idle: null } : t));
        },
      );
    void ask();
    const h = setInterval(() => void ask(), BLENDER_POLL_MS);
    return () => {
      live = false;
      clearInterval(h);
    };
  }, [sync, folder, blender, stepKey]);
  const idle = track.idle;
  const quietMs = !step ? 0 : blender ? (idle && idle.ms !== null ? idle.ms + Math.max(0, now - idle.at) : null) : Math.max(0, now - track.changedAt);
  const view = stallView({ blender, quietMs, now, snoozedUntil: track.snoozedUntil });
  const snooze = () => {
    const until = Date.now() + STEP_STALL_SNOOZE_MS;
    setTrack((t) => ({ ...t, snoozedUntil: until }));
  };
  return { ...view, blender, snooze };
}
