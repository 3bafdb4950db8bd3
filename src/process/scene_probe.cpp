#include "process/scene_probe.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/hashing.hpp"
#include "base/os_error.hpp"
#include "base/utf8.hpp"
#include "path_policy/bounded_read.hpp"
#include "path_policy/owned_fd.hpp"
#include "process/child_environment.hpp"
#include "process/godot_jobs.hpp"
#include "process/godot_texts.hpp"
#include "process/process_group.hpp"
#include "state/time_and_ids.hpp"

extern const unsigned char kNativeSceneProbeScript_start[], kNativeSceneProbeScript_end[];

namespace zembrook::process {
namespace {

namespace fs = std::filesystem;
using codec::Json;

constexpr std::uint64_t kMaxSceneBytes = 256ull * 1024 * 1024;
constexpr std::uint64_t kMaxReadbackBytes = 16ull * 1024 * 1024;
constexpr std::uint64_t kMaxProjectGodotBytes = 4ull * 1024 * 1024;
constexpr std::size_t kReportListLimit = 32;

constexpr std::string_view kReportedVariables[] = {
    "PATH", "HOME", "TMPDIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
    "USERPROFILE", "APPDATA", "LOCALAPPDATA", "TEMP", "TMP",
};
constexpr std::string_view kPresenceFlags[] = {
    "PWDPresent", "SHLVLPresent", "underscorePresent", "cargoManifestDirPresent", "inheritedSecretPresent",
    "holdControlPresent",
};

fs::path temporary_folder(const std::optional<fs::path>& given) {
    if (given) return *given;
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/') return tmpdir;
    return "/tmp";
}

// The run's folder: removed whichever way the run ends.
class ProbeFolder {
public:
    explicit ProbeFolder(fs::path path) : path_(std::move(path)) {}
    ~ProbeFolder() { remove_probe_folder(path_); }
    ProbeFolder(const ProbeFolder&) = delete;
    ProbeFolder& operator=(const ProbeFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

Status write_probe_script(const fs::path& file) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return fail("native_play_probe_create_failed:" + last_os_error());
    std::string_view text = scene_probe_script();
    while (!text.empty()) {
        ssize_t wrote = ::write(fd.get(), text.data(), text.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return fail("native_play_probe_write_failed:" + last_os_error());
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (::fsync(fd.get()) != 0) return fail("native_play_probe_write_failed:" + last_os_error());
    return {};
}

bool is_count(const Json* value) { return value != nullptr && value->is_u64(); }

// A count N and a list of exactly min(N, 32) non-empty strings.
bool counted_list(const Json& object, std::string_view count, std::string_view list) {
    const Json* n = object.find(count);
    const Json* items = object.find(list);
    if (!is_count(n) || items == nullptr || !items->is_array()) return false;
    const std::uint64_t expected = std::min<std::uint64_t>(*n->as_u64(), kReportListLimit);
    if (items->as_array()->size() != expected) return false;
    for (const auto& item : *items->as_array())
        if (item.as_string() == nullptr || item.as_string()->empty()) return false;
    return true;
}

bool is_string_equal(const Json* value, std::string_view expected) {
    return value != nullptr && value->as_string() != nullptr && *value->as_string() == expected;
}

bool is_true(const Json* value) { return value != nullptr && value->as_bool() == std::optional<bool>(true); }
bool is_false(const Json* value) { return value != nullptr && value->as_bool() == std::optional<bool>(false); }

}  // namespace

std::string_view scene_probe_script() {
    return {reinterpret_cast<const char*>(kNativeSceneProbeScript_start),
            static_cast<std::size_t>(kNativeSceneProbeScript_end - kNativeSceneProbeScript_start)};
}

void remove_probe_folder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        std::fprintf(stderr, "native_play_probe_cleanup_failed:%s\n", os_error_text(ec.value()).c_str());
}

bool check_duplicate_capability_mounts(const Json& mounts) {
    if (!mounts.is_array()) return false;
    for (const auto& entry : *mounts.as_array()) {
        if (!entry.is_object() || entry.as_object()->size() != 3) return false;
        const Json* paths = entry.find("nodePaths");
        const Json* scene = entry.find("scene");
        const Json* count = entry.find("mountCount");
        if (paths == nullptr || !paths->is_array()) return false;
        if (scene == nullptr || scene->as_string() == nullptr || scene->as_string()->size() < 6 ||
            !scene->as_string()->starts_with("res://"))
            return false;
        if (!is_count(count) || *count->as_u64() != paths->as_array()->size() || *count->as_u64() < 2) return false;
        for (const auto& path : *paths->as_array())
            if (path.as_string() == nullptr) return false;
    }
    return true;
}

bool check_dependency_resolution(const Json& resolution) {
    if (!resolution.is_object() || resolution.as_object()->size() != 6) return false;
    const Json* complete = resolution.find("complete");
    return is_count(resolution.find("scanned")) && complete != nullptr && complete->is_bool() &&
           counted_list(resolution, "unresolved", "unresolvedReferences") &&
           counted_list(resolution, "uncompiledScripts", "uncompiledScriptPaths");
}

Result<Json> verify_probe_readback(const std::optional<std::string>& bytes, std::string_view nonce,
                                   std::string_view scene, std::string_view scene_sha256,
                                   const std::map<std::string, std::string>& expected_environment) {
    if (!bytes) return fail("native_play_scene_probe_readback_missing");
    auto parsed = Json::parse(*bytes);
    if (!parsed) return fail("native_play_scene_probe_readback_invalid:" + parsed.error());
    const Json& readback = *parsed;
    const auto binding_holds = [&] {
        if (!readback.is_object() || readback.as_object()->size() != 11) return false;
        const Json* method = readback.find("renderingMethod");
        const Json* driver = readback.find("renderingDriver");
        const Json* mounts = readback.find("duplicateCapabilityMounts");
        const Json* resolution = readback.find("dependencyResolution");
        return is_string_equal(readback.find("schemaVersion"), kSceneProbeSchema) &&
               is_string_equal(readback.find("nonce"), nonce) && is_string_equal(readback.find("scenePath"), scene) &&
               is_string_equal(readback.find("sceneSha256"), scene_sha256) && is_true(readback.find("loaded")) &&
               is_true(readback.find("instantiated")) && method != nullptr && method->is_string() &&
               driver != nullptr && driver->is_string() && mounts != nullptr &&
               check_duplicate_capability_mounts(*mounts) && resolution != nullptr &&
               check_dependency_resolution(*resolution);
    };
    if (!binding_holds()) return fail("native_play_scene_probe_binding_invalid");

    const Json* environment = readback.find("environment");
    if (environment == nullptr || !environment->is_object() || environment->as_object()->size() != 17)
        return fail("release_export_ordinary_preflight_environment_invalid");
    for (std::string_view name : kReportedVariables) {
        auto expected = expected_environment.find(std::string(name));
        if (!is_string_equal(environment->find(name), expected == expected_environment.end() ? "" : expected->second))
            return fail("release_export_ordinary_preflight_environment_invalid");
    }
    for (const auto& [name, value] : expected_environment) {
        bool reported = false;
        for (std::string_view known : kReportedVariables) reported = reported || known == name;
        if (!reported) return fail("release_export_ordinary_preflight_environment_unreported");
    }
    for (std::string_view flag : kPresenceFlags)
        if (!is_false(environment->find(flag))) return fail("release_export_ordinary_preflight_environment_invalid");
    return std::move(*parsed);
}

Result<ProbeRunRecord> read_probe_readback(const fs::path& readback, const SupervisedJobOutput& run) {
    ProbeRunRecord record{run.stderr_bytes, run.status, std::nullopt};
    // Our own private folder: no link is followed and only a regular file
    // of a bounded size is read.
    UniqueFd fd(::open(readback.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return record;
        return fail("native_play_scene_probe_readback_unreadable:" + last_os_error());
    }
    struct ::stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail("native_play_scene_probe_readback_unreadable:" + last_os_error());
    if (!S_ISREG(st.st_mode)) return fail("native_play_scene_probe_readback_unreadable:" + os_error_text(EINVAL));
    if (static_cast<std::uint64_t>(st.st_size) > kMaxReadbackBytes)
        return fail("native_play_scene_probe_readback_unreadable:" + os_error_text(EFBIG));
    std::string bytes;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("native_play_scene_probe_readback_unreadable:" + last_os_error());
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxReadbackBytes)
            return fail("native_play_scene_probe_readback_unreadable:" + os_error_text(EFBIG));
    }
    record.readback = std::move(bytes);
    return record;
}

Result<Json> accept_probe_readback(const ProbeRunRecord& record, std::string_view nonce, std::string_view scene,
                                   std::string_view scene_sha256,
                                   const std::map<std::string, std::string>& expected_environment) {
    auto verified = verify_probe_readback(record.readback, nonce, scene, scene_sha256, expected_environment);
    if (record.status == 0) return verified;
    if (!verified)
        return fail("native_play_main_scene_unloadable:" + std::to_string(record.status) + ":" +
                    summarize_stderr_lines(utf8_lossy(record.stderr_bytes)));
    // The scene loaded and the readback is this run's: an engine that
    // failed on its way out does not undo that.
    std::fprintf(stderr, "native_play_scene_probe_exit_after_readback:%d\n", record.status);
    return verified;
}

Status check_renderer_agreement(const Json& readback, const ProjectRootHandle& root) {
    auto text = read_rooted_file(root, "project.godot", kMaxProjectGodotBytes);
    if (!text) return {};
    auto declared = read_declared_rendering_method(utf8_lossy(*text));
    if (!declared || declared->empty()) return {};
    const Json* rendered = readback.find("renderingMethod");
    if (rendered == nullptr || rendered->as_string() == nullptr || rendered->as_string()->empty()) return {};
    if (*rendered->as_string() != *declared)
        return fail("native_play_renderer_disagrees:declared=" + *declared + ":rendered=" + *rendered->as_string());
    return {};
}

Result<PreflightProbeResult> run_ordinary_preflight_probe(const PreflightProbeRequest& request) {
    if (request.stop_check)
        if (auto stop = request.stop_check()) return fail(*stop);
    const ProjectRootHandle& root = *request.root;

    const fs::path folder = temporary_folder(request.temp_folder) / (std::string(kSceneProbeFolderPrefix) + new_uuid_v4());
    if (::mkdir(folder.c_str(), 0700) != 0) return fail("native_play_probe_create_failed:" + last_os_error());
    ProbeFolder owned_folder(folder);
    const fs::path script = folder / "probe.gd";
    TRY_STATUS(write_probe_script(script));
    const fs::path readback_path = folder / "readback.json";

    const std::string nonce = new_uuid_v4();
    const std::string scene = "res://" + request.main_scene;
    const std::string digest = sha256_hex(TRY(read_rooted_file(root, request.main_scene, kMaxSceneBytes)));

    ChildCommand command;
    command.program = request.engine.executable.string();
    command.args = {"--headless", "--path", ".", "--script", script.string(), "--", "nonce=" + nonce,
                    "scene=" + scene, "reportEnvironment=true", "readback=" + readback_path.string()};
    apply_dotnet_for_godot(command, dotnet_sdk_services(), request.app_data_folder);
    TRY_STATUS(apply_editor_host_environment(command, fs::path(root.path), request.app_data_folder, false));
    if (request.apply_child_environment) TRY_STATUS(request.apply_child_environment(command));

    OwnershipStep ownership;
    if (request.owned) ownership = request.owned;
    auto run = TRY(run_supervised_godot_job(release_export_job(ReleaseExportRun::ordinary_preflight, std::move(command),
                                                               root.fd.get(), request.engine, request.stop_check,
                                                               std::move(ownership))));
    if (request.finished) TRY_STATUS(request.finished(run.pid));

    auto record = TRY(read_probe_readback(readback_path, run));
    auto readback = TRY(accept_probe_readback(record, nonce, scene, digest, request.expected_environment));
    TRY_STATUS(check_renderer_agreement(readback, root));
    return PreflightProbeResult{std::move(readback), run.pid};
}

}  // namespace zembrook::process
