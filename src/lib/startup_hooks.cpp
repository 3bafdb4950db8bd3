#include "lib/startup_hooks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>

namespace zembrook {
namespace {

std::atomic<lib::AppHandle*> g_chat_app{nullptr};

// Answers for the hosted editor: none is hosted in this build.
class NoEditorHost final : public EditorHostObject {};

}  // namespace

void give_chat_app_handle(lib::AppHandle& app) {
    lib::AppHandle* expected = nullptr;
    g_chat_app.compare_exchange_strong(expected, &app);
}
lib::AppHandle* chat_app_handle() { return g_chat_app; }

std::shared_ptr<EditorHostObject> editor_host_object(lib::AppHandle&, AppState&) {
    return std::make_shared<NoEditorHost>();
}

// The worker delivers chat notifications and queued sends, which come with
// the chat subsystem; with nothing to deliver no thread is started.
void start_chat_worker(lib::AppHandle&) {}

// Attachments, asset references, project renumbering, the hosted editor and
// video work are kept only once their features exist; until then there is
// nothing to clear, heal, record or stop.
Status clear_attachment_staging(const std::filesystem::path&) { return {}; }
Status clear_asset_reference_staging(const std::filesystem::path&) { return {}; }
void note_app_opened(const std::filesystem::path&) {}
void heal_project_folder_renumbering(const std::filesystem::path&, const std::filesystem::path&) {}
void start_last_start_thread(const std::filesystem::path&) {}
void quit_editor_host_at_exit() {}
bool ask_chat_move_before_close() { return false; }
void on_main_window_focused() {}
void stop_video_studio_at_exit(const std::filesystem::path&) {}

void write_gdignore(const std::filesystem::path& folder) {
    auto report = [&] { std::fprintf(stderr, "gdignore_unwritten:%s\n", folder.c_str()); };
    std::error_code ec;
    if (std::filesystem::is_regular_file(folder / ".gdignore", ec)) return;
    // Prove the folder takes a new file before writing the marker, so a
    // read-only folder is reported as such rather than as a half write.
    std::random_device random;
    auto probe = folder / (".zembrook-write-probe-" + std::to_string(random()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return report();
    ::close(fd);
    std::filesystem::remove(probe, ec);
    fd = ::open((folder / ".gdignore").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return report();
    ::close(fd);
}

FootageReply serve_footage_request(std::string_view) {
    // No takes are filmed yet: every address names footage that is not there.
    return {404, "text/plain", "footage_not_found"};
}

}  // namespace zembrook
