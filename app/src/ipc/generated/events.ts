// generated; do not edit.
// The program's events: one member of `Events` per event, with its payload.
// zembrook_page_types writes it from the declared events at every build.

import type { AgentBurstPayload } from "./commands";

export interface Events {
  "desktop:turn_streamed": string;
  "desktop_agent_burst_ended": AgentBurstPayload;
  "desktop_agent_work_landed": AgentBurstPayload;
}
