#pragma once
// The stand-in Godot as the engine area's tests use it: a copy in a fresh
// folder whose behaviour and call records live beside it (the program's own
// engine runs pass no state variable), a data folder, and a runtime folder
// holding a small editor add-on source.

#include <filesystem>
#include <string>
#include <vector>

#include "engines/engine_probe_input.hpp"
#include "engines/engine_rows.hpp"
#include "engines/startup.hpp"
#include "process/fake_godot_fixture.hpp"

namespace zembrook::test {

struct StandInCall {
    std::string mode;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string cwd;
    std::string env_value(const std::string& name) const {
        for (const auto& entry : env)
            if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
        return "<unset>";
    }
};

class EngineFixture {
public:
    EngineFixture() {
        fs::create_symlink(godot.state(), godot.exe().parent_path() / "fake-godot-state");
        fs::create_directories(data());
        write_file(addon() / "plugin.cfg", "[plugin]\nname=\"Zembrook\"\nscript=\"plugin.gd\"\n");
        write_file(addon() / "plugin.gd", "@tool\nextends EditorPlugin\n");
        write_file(addon() / "chat_dock.gd", "@tool\nextends Control\n");
        write_file(addon() / "agent/agent.gd", "@tool\nextends Node\n");
        write_file(addon() / "agent/scene_tools.gd", "extends RefCounted\nconst TOPIC := \"scene\"\n");
        write_file(addon() / "agent/no_topic.gd", "extends RefCounted\n");
        write_file(addon() / "agent/scene_tools.test.gd", "extends RefCounted\nconst TOPIC := \"tested\"\n");
    }

    fs::path data() const { return godot.root() / "data"; }
    fs::path runtime() const { return godot.root() / "runtime"; }
    fs::path addon() const { return runtime() / "editor-host/addons/zembrook_editor"; }
    engines::EngineWorkFolders folders() const { return {data(), runtime()}; }

    engines::ReadGodotEngine engine(std::string version = "4.7.2", std::uint32_t major = 4, std::uint32_t minor = 7) const {
        return {godot.engine(), std::move(version), major, minor, false};
    }

    std::vector<StandInCall> calls() const {
        std::vector<StandInCall> out;
        auto recorded = godot.calls();
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            StandInCall call;
            call.mode = FakeGodot::read_or_empty(godot.state() / "calls" / std::to_string(i + 1) / "mode");
            call.args = recorded[i].args;
            call.env = recorded[i].env;
            call.cwd = recorded[i].cwd;
            out.push_back(std::move(call));
        }
        return out;
    }

    FakeGodot godot;
};

// The folders start-up records are filled once per process: the tests that
// ask for them share one set, in a folder that lives as long as the process.
class RecordedFolders {
public:
    RecordedFolders() {
        fs::create_directories(base.path() / "data");
        const fs::path addon = base.path() / "runtime/editor-host/addons/zembrook_editor";
        write_file(addon / "plugin.cfg", "[plugin]\nname=\"Zembrook\"\nscript=\"plugin.gd\"\n");
        write_file(addon / "plugin.gd", "@tool\nextends EditorPlugin\n");
        write_file(addon / "chat_dock.gd", "@tool\nextends Control\n");
        write_file(addon / "agent/agent.gd", "@tool\nextends Node\n");
        engines::record_local_database_path(db());
        engines::record_resources_folder(base.path() / "runtime");
        engines::remember_engine_probe_folder(base.path() / "data");
    }
    fs::path db() const { return base.path() / "local-state-v1.sqlite3"; }
    TempDir base{"zembrook-recorded"};
};

inline const RecordedFolders& recorded_folders() {
    static const RecordedFolders folders;
    return folders;
}

}  // namespace zembrook::test
