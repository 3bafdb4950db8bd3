// Words of a running turn's live parts: helper-agent rows and their pane,
// the background tasks bar, the working line's watches (a quiet step,
// Blender, the Godot editor's busy work, the model's thinking) and the
// transcript view names.
const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export const liveTurn = {
  agents: {
    moreBelow: (n: number) => `+${n}`,
    earlier: (n: number) => `${n} earlier ${plural(n, "step", "steps")}`,
    stepsAndTime: (n: number, clock: string) => `${n} ${plural(n, "step", "steps")} · ${clock}`,
    locked: (file: string, more: number) => (more > 0 ? `Locked: ${file} +${more}` : `Locked: ${file}`),
    lockedTip: "Only this agent writes these until it ends; other agents wait or pick another file.",
    running: "Running the game",
    runningTip: "This agent started the game that is running. Other agents read it or test headless until it ends.",
    playStopped: "Your Play stopped its run",
    playStoppedTip: "You pressed Play, which replaced the run this agent started. It reads your run but sends it no input.",
    overwrote: (file: string, holder: string) => `Edited ${file} while ${holder} held it`,
    overwroteTip: "Its own edit changed this file while another agent held it, so one may have overwritten the other. Check the file.",
    overwroteLine: (path: string, holder: string) => `${path} (${holder})`,
    open: (role: string) => `Open ${role}`,
  },
  pane: {
    label: (role: string) => `${role} agent`,
    crumbs: " › ",
    stop: "Stop",
    messageBox: (role: string) => `Message ${role}…`,
    goesHere: "Goes to this agent only.",
    send: "Send to this agent",
    writeFirst: "Write a message first",
    ended: (role: string) => `This turn has ended. Ask in the chat to continue ${role}.`,
    continueInChat: "Continue in chat",
    draft: (role: string) => `Ask the ${role} agent to `,
    stoppedAgent: "Stopped. Start a new agent from the chat.",
    notStopped: "That agent couldn't be stopped. Its turn may have ended.",
    sending: "Sending…",
    sent: "Sent through Zembrook",
    notDelivered: (output: string) => `Not delivered · ${output}`,
    resize: "Resize the agent pane",
    back: "Back to the chat (Esc)",
    noSteps: "No steps yet.",
  },
  tasks: {
    label: "Background tasks",
    running: (n: number) => `${n} running`,
    waiting: (role: string) => `${role} · Needs input`,
    none: "Nothing is running in the background.",
    stop: "Stop",
    dismiss: "Dismiss",
    open: "Open",
    ended: "Ended",
  },
  working: {
    showThinking: "Show thinking",
    hideThinking: "Hide thinking",
    busy: (what: string, clock: string) => `Waiting for Godot · ${what} · ${clock}`,
    importing: (files: number | null) => (files === null ? "importing assets" : files === 1 ? "importing 1 file" : `importing ${files} files`),
    kinds: (pairs: string[]) => ` (${pairs.join(", ")})`,
    busyWords: { scan: "scanning the project", mount: "loading the scene", reload: "reloading scenes", save: "saving scenes" } as Readonly<Record<string, string>>,
    openEditor: "Open editor",
    span: (ms: number) => {
      const s = Math.max(0, Math.floor(ms / 1000));
      return s < 60 ? `${s} s` : `${Math.floor(s / 60)} min ${s % 60} s`;
    },
    thoughtFor: (ms: number) => {
      const s = Math.max(1, Math.round(ms / 1000));
      return s < 60 ? `Thought for ${s} s` : `Thought for ${Math.floor(s / 60)} min ${s % 60} s`;
    },
    blenderIdle: (minutes: number) => `Blender hasn't done anything for ${minutes} min`,
    blenderStallTitle: (minutes: string) => `Zembrook has been waiting on Blender for ${minutes}`,
    blenderStallBody: "Blender has used no CPU and printed nothing in that time. Stop it and Zembrook carries on with the turn without this step.",
    stopBlender: "Stop Blender",
    stopBlenderTip: "End this Blender call. Zembrook is told and carries on.",
    stopBlenderFailed: (detail: string) => `Stop Blender didn’t work: ${detail}`,
  },
  views: {
    menu: "Transcript view",
    menuFor: (name: string) => `Transcript view · ${name}`,
    current: "✓",
    names: { normal: "Normal", thinking: "Thinking", verbose: "Verbose" },
  },
} as const;
