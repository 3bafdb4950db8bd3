// Names of the program's events that several screens share.
export const EDITOR_HOST_CLOSED_EVENT = "desktop:editor_host_closed";
export const QUIT_KEPT_EDITOR_EVENT = "desktop:quit_kept_editor";
export const BACKGROUND_TURN_RETURNED_EVENT = "desktop:background_turn_returned";
export const CLOSE_DURING_TURN_EVENT = "desktop:close_during_turn";
export const PLAY_FRAME_BLANK_EVENT = "desktop:play_frame_blank";
export const UPDATE_HANDED_OFF_EVENT = "desktop:update_handed_off";
export const CHAT_HOST_CHANGED_EVENT = "desktop:chat_host_changed";
export const EDITOR_PAGE_MESSAGE_EVENT = "desktop:editor_page_message";
// An error text containing this is a cancelled folder check and is never shown.
export const FOLDER_CHECK_CANCELLED = "folder_check_cancelled";
