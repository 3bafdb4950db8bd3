// generated; do not edit.
// The program's events: one member of `Events` per event, with its payload.
// zembrook_page_types writes it from the declared events at every build.

import type { AgentBurstPayload, ChatsDeleted, CloseDuringTurnQuestion, EditorPageMessage, JsonValue, OpenChatRequest, TemplateDownloadProgress } from "./commands";

export interface Events {
  "claude-code-sign-in-page": string;
  "desktop:background_turn_returned": JsonValue;
  "desktop:browser_handoff_link": JsonValue;
  "desktop:chat_host_changed": JsonValue;
  "desktop:chats_deleted": ChatsDeleted;
  "desktop:close_during_turn": CloseDuringTurnQuestion;
  "desktop:editor_host_closed": JsonValue;
  "desktop:editor_page_message": EditorPageMessage;
  "desktop:open_chat": OpenChatRequest;
  "desktop:open_project_link": JsonValue;
  "desktop:play_frame_blank": JsonValue;
  "desktop:quit_kept_editor": JsonValue;
  "desktop:research_link": JsonValue;
  "desktop:turn_streamed": string;
  "desktop:update_handed_off": null;
  "desktop_agent_burst_ended": AgentBurstPayload;
  "desktop_agent_work_landed": AgentBurstPayload;
  "template-download-progress": TemplateDownloadProgress;
}
