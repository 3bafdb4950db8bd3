#include "codec/web_play_records.hpp"

#include <array>

namespace zembrook::codec {

namespace {

constexpr std::array<std::string_view, 30> kEditorMessageKinds{
    "hello",         "gamePanel",           "scanDone",         "pluginEnabled",     "closing",
    "viewChanged",   "uiPressed",           "play",             "stop",              "secondWindow",
    "nextStep",      "chatFailed",          "scriptSyncHoldFailed", "scriptSync",    "scriptPushed",
    "sceneSyncHoldFailed", "sceneSync",     "sceneEditWithheld", "webviewFailed",    "chatLoaded",
    "savedBeforeClose", "debuggerHold",     "agentReply",       "agentBegan",        "busy",
    "alive",         "focusIn",             "captureStarted",   "openShip",          "pageMessage",
};

constexpr std::array<std::string_view, 5> kPlayPackManifestKeys{"schemaVersion", "title", "createdAt", "mainScene",
                                                                 "entry"};

}  // namespace

Result<std::size_t> read_editor_message_kind(std::string_view name) {
    for (std::size_t i = 0; i < kEditorMessageKinds.size(); ++i)
        if (kEditorMessageKinds[i] == name) return i;
    return fail("unknown variant `" + std::string(name) + "`, expected " + one_of_text(kEditorMessageKinds));
}

Result<std::size_t> read_play_pack_manifest_key(std::string_view key) {
    for (std::size_t i = 0; i < kPlayPackManifestKeys.size(); ++i)
        if (kPlayPackManifestKeys[i] == key) return i;
    return fail("unknown field `" + std::string(key) + "`, expected " + one_of_text(kPlayPackManifestKeys));
}

}  // namespace zembrook::codec

// The codecs of the records web_play_records.hpp declares.
namespace zembrook::codec {
ZEMBROOK_RECORD_CODEC(TabRunLine);
ZEMBROOK_RECORD_CODEC(TabRunEnd);
}  // namespace zembrook::codec
