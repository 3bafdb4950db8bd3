#include "app/application_run.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "app/activity_markers.hpp"
#include "ipc/event_bus.hpp"
#include "app/callback_guard.hpp"
#include "app/command_bridge.hpp"
#include "app/command_families.hpp"
#include "app/crash_recorder.hpp"
#include "app/run_events.hpp"
#include "app/second_launch.hpp"
#include "app/setup.hpp"
#include "app/startup_marks.hpp"
#include "base/app_folders.hpp"
#include "base/named_thread.hpp"
#include "embedded/app_context.hpp"
#include "ipc/dispatcher.hpp"
#include "video_studio/startup.hpp"
#include "path_policy/panic_record_folder.hpp"
#include "process/desktop_open.hpp"
#include "process/stdin_feeder.hpp"
#include "shell/shell.hpp"

namespace zembrook {
namespace app {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr std::string_view kShellVersion = "1.0.0";

[[noreturn]] void end_with(int status) {
    std::fflush(nullptr);
    _exit(status);
}

shell::WindowOptions window_options(const embedded::WindowDefinition& w, const embedded::RgbaImage& icon) {
    shell::WindowOptions options;
    options.label = w.label;
    options.title = w.title;
    options.url = std::string(embedded::kAppOrigin) + "/" + w.url;
    options.width = static_cast<int>(w.size.width);
    options.height = static_cast<int>(w.size.height);
    if (w.min_size) options.min_size = std::pair{static_cast<int>(w.min_size->width), static_cast<int>(w.min_size->height)};
    if (w.max_size) options.max_size = std::pair{static_cast<int>(w.max_size->width), static_cast<int>(w.max_size->height)};
    options.center = w.center;
    options.resizable = w.resizable;
    options.decorations = w.decorations;
    options.visible = w.visible;
    options.focus = w.focus;
    options.always_on_top = w.always_on_top;
    options.maximizable = w.maximizable;
    options.closable = w.closable;
    options.fullscreen = w.fullscreen;
    options.maximized = w.maximized;
    options.drag_drop = w.drag_drop;
    options.icon_rgba = icon.pixels;
    options.icon_side = static_cast<int>(icon.width);
    return options;
}

shell::Paths shell_paths() {
    shell::Paths paths;
    if (auto data = app_data_folder()) paths.data = data->string();
    paths.local_data = paths.data;
    // The resources beside the executable: the folder that holds "vava662".
    if (auto runtime = install_resources_folder()) paths.resources = runtime->parent_path().string();
    return paths;
}

}  // namespace

void raise_open_files_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    if (limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

embedded::AppContext build_context_on_large_stack() {
    std::unique_ptr<embedded::AppContext> context;
    std::string crash;
    auto thread = spawn_named_thread(
        "zembrook-context",
        [&] {
            try {
                context = std::make_unique<embedded::AppContext>(embedded::build_app_context());
            } catch (const std::exception& e) {
                crash = e.what();
            } catch (...) {
                crash = "unknown";
            }
        },
        kContextStack);
    if (!thread) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", thread.error().c_str());
        end_with(101);
    }
    thread->join();
    if (!context) {
        std::fprintf(stderr, "the application context panicked during creation: %s\n", crash.c_str());
        end_with(101);
    }
    return std::move(*context);
}

}  // namespace app

void run_application(int argc, char** argv) {
    // Set once the shell is built, before its loop delivers the first call.
    static shell::App* application = nullptr;
    // Before any thread: a write to a child that has ended must fail with a
    // broken pipe, not end the program.
    process::ignore_broken_pipe_signal();
    app::raise_open_files_limit();
    app::remember_process_arguments(argc, argv);
    app::install_panic_recorder();
    // The shell and its handlers keep references into the context for the
    // life of the process.
    static const auto context = std::make_unique<embedded::AppContext>(app::build_context_on_large_stack());
    init_panic_record_folder(context->config.identifier);
    if (auto folder = panic_record_folder()) app::remember_crash_data_folder(*folder);
    // Every area's commands, before any page can call one.
    ipc::install_command_table(app::command_families());
    app::mark_startup_phase("shell_build_started");

    shell::Builder builder({context->config.identifier, context->config.product_name, context->config.version,
                            std::string(app::kShellVersion), std::string(embedded::kAppScheme)});
    std::vector<shell::WindowOptions> windows;
    for (const auto& w : context->config.windows)
        if (w.create_at_start) windows.push_back(app::window_options(w, context->default_window_icon));
    auto paths = app::shell_paths();
    if (!paths.data.empty()) builder.website_data(paths.data + "/webview", paths.data + "/webview-cache");
    builder.paths(paths)
        .windows(std::move(windows))
        .single_instance(app::on_second_launch)
        .deep_link_schemes({std::string(embedded::kDeepLinkScheme)})
        .scheme("footage",
                [](shell::SchemeRequest request, shell::SchemeReply reply) {
                    app::guarded("footage_scheme", [&] {
                        auto answer = video_studio::serve_footage_request(request.path);
                        reply.respond({answer.status, answer.content_type, {}, std::move(answer.body)});
                    });
                })
        .scheme(std::string(embedded::kAppScheme),
                [](shell::SchemeRequest request, shell::SchemeReply reply) {
                    app::guarded("app_scheme", [&] {
                        auto answer = embedded::answer_asset_request(*context->assets, request.path);
                        std::vector<std::pair<std::string, std::string>> headers;
                        if (!answer.content_security_policy.empty())
                            headers.emplace_back("Content-Security-Policy", std::move(answer.content_security_policy));
                        reply.respond({answer.status, std::move(answer.content_type), std::move(headers),
                                       std::move(answer.body)});
                    });
                })
        .admission([](std::string_view name, const shell::CallOrigin& origin) {
            return app::guarded("admission", Status(fail("admission_failed:unhandled exception")), [&] {
                return embedded::admit_call(context->grants, name,
                                            {origin.window_label, origin.webview_label,
                                             origin.local ? embedded::PageOrigin::local : embedded::PageOrigin::remote,
                                             origin.url});
            });
        })
        .invoke_handler([](shell::InvokeCall call, shell::Reply reply) {
            app::guarded("invoke", [&] { app::handle_shell_invoke(*application, std::move(call), std::move(reply)); });
        })
        .setup(app::run_setup_hook)
        .on_page_load(app::on_page_load);
    builder.external_opener(open_with_desktop);
    // A page's own events reach the bridge's pages as the program's do.
    builder.page_events([](std::string_view event, std::string_view payload) {
        ipc::event_bus().tell_listeners(event, payload);
    });

    auto built = builder.build(argc, argv);
    if (!built) {
        std::string text = "error while building Zembrook desktop app: " + built.error();
        std::fprintf(stderr, "%s\n", text.c_str());
        app::record_panic(text, "");
        std::fflush(nullptr);
        _exit(101);
    }
    // The application lives until the process ends.
    application = built->release();
    application->run(app::on_run_event);
}

}  // namespace zembrook
