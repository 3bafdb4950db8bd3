#pragma once
// Copies of the stand-in engine for engine tests: each in a folder of its
// own, with its behaviour written beside it (tests/fakes/godot/CONTRACT.md,
// "--version copies"), answering at once rather than after the usual start.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace zembrook::engines::testing {

// `folder`/`name`, a copy of the stand-in, with `behaviour` lines.
inline std::filesystem::path make_engine_copy(const std::filesystem::path& folder, const std::string& name,
                                              const std::string& behaviour) {
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const fs::path copy = folder / name;
    fs::copy_file(ZEMBROOK_FAKE_GODOT, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all);
    test::write_file(folder / "fake-godot-state" / "behaviour", "start_ms=0\n" + behaviour);
    return copy;
}

// The behaviours of the "--version" copies.
inline constexpr const char* kBannerCopy = "version=Godot Engine v4.3 - https://godotengine.org\\n4.3.stable.official.77dcf97d8\n";
inline constexpr const char* kMonoCopy = "version=4.2.2.stable.mono.official.15073afe3\n";
inline constexpr const char* kSeries3Copy = "version=3.5.3.stable.official\n";
inline constexpr const char* kUnparseableCopy = "version=Godot Engine (not a version)\n";
inline constexpr const char* kHangCopy = "version.hang=1\n";
inline constexpr const char* kFloodCopy = "version.flood_stdout=100000000\nversion.hang=1\n";
inline constexpr const char* kGrandchildCopy = "version.grandchild=hold\n";

// A value from the copy's first call record, empty when there is none.
inline std::string call_record(const std::filesystem::path& copy, const std::string& file, int call = 1) {
    std::ifstream in(copy.parent_path() / "fake-godot-state" / "calls" / std::to_string(call) / file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

inline bool has_call(const std::filesystem::path& copy, int call = 1) {
    return std::filesystem::exists(copy.parent_path() / "fake-godot-state" / "calls" / std::to_string(call));
}

// Gone, or ended and waiting only to be reaped by whoever adopted it.
inline bool process_gone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

inline bool process_ends_within(pid_t pid, std::chrono::milliseconds limit) {
    return test::wait_until([pid] { return process_gone(pid); }, limit);
}

}  // namespace zembrook::engines::testing
