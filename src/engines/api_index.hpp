#pragma once
// The engine's extension API as agents query it when no editor is there to
// answer: the engine dumps its API once ("--dump-extension-api-with-docs"),
// the dump is condensed into a class index, and the index is kept on disk
// as "engine-probe/<sha-256 of the executable>-classes.json" (compact JSON,
// published by a rename, so a reader never sees half of one) and in memory
// by the executable's path, size and modification time. "editor.class.find"
// searches it; any other method ("editor.class.describe") describes a class
// or one member.
//
// Each dump runs in a work folder of its own, made fresh below
// "engine-probe" and removed after the document is read, so two dumps of
// one engine never read each other's file. A document over 256 MiB is
// refused before it is parsed; a stored index that is not JSON, or has no
// classes, is made again.

#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "codec/json.hpp"
#include "engines/engine_probe_input.hpp"

namespace zembrook::engines {

using codec::Json;

inline constexpr std::uint64_t kMaxApiDumpBytes = 256ull * 1024 * 1024;

// {"godot", "classes": {name: {"inherits", "api", "properties", "methods",
// "signals", "enums", "constants", "docs"}}} from a parsed dump.
Json build_engine_api_index(const Json& dump, std::string_view version);

// The two queries over a built index; their answers carry "fromDisk": true.
Result<Json> find_in_engine_api_index(const Json& index, const Json& params);
Result<Json> describe_in_engine_api_index(const Json& index, const Json& params);

// Runs the dump in `work_folder` (made, with its parents, when missing):
// "--headless --dump-extension-api-with-docs" with HOME, APPDATA and
// LOCALAPPDATA below "<work>/profile", 180 s at most; then reads and
// parses "extension_api.json" there. Errors: "engine_api_unwritten:<os>",
// the runner's ("engine_api_dump_..." or "engine_api_timed_out: ..."),
// "engine_api_unavailable: the engine wrote no extension_api.json.",
// "engine_api_unreadable: the engine's extension_api.json is over 256 MiB.",
// "engine_api_unreadable:<parser error>".
Result<Json> run_engine_api_dump(const process::EngineExpectation& engine, const std::filesystem::path& work_folder);

// The whole request: the engine's index (memory, disk, or a new dump), then
// the query. A Godot 3 engine is answered without running anything.
Result<Json> answer_engine_class_request(const ReadGodotEngine& engine, const EngineWorkFolders& folders,
                                         std::string_view method, const Json& params);

}  // namespace zembrook::engines
