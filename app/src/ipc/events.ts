// Names of the program's events that several screens share.
import type { EventName } from "./core";

export const EDITOR_HOST_CLOSED_EVENT = "desktop:editor_host_closed" satisfies EventName;
export const QUIT_KEPT_EDITOR_EVENT = "desktop:quit_kept_editor" satisfies EventName;
export const BACKGROUND_TURN_RETURNED_EVENT = "desktop:background_turn_returned" satisfies EventName;
export const CLOSE_DURING_TURN_EVENT = "desktop:close_during_turn" satisfies EventName;
export const PLAY_FRAME_BLANK_EVENT = "desktop:play_frame_blank" satisfies EventName;
export const UPDATE_HANDED_OFF_EVENT = "desktop:update_handed_off" satisfies EventName;
export const CHAT_HOST_CHANGED_EVENT = "desktop:chat_host_changed" satisfies EventName;
export const EDITOR_PAGE_MESSAGE_EVENT = "desktop:editor_page_message" satisfies EventName;
export const OPEN_CHAT_EVENT = "desktop:open_chat" satisfies EventName;
export const BROWSER_HANDOFF_LINK_EVENT = "desktop:browser_handoff_link" satisfies EventName;
// An error text containing this is a cancelled folder check and is never shown.
export const FOLDER_CHECK_CANCELLED = "folder_check_cancelled";
