// Native message and file dialogs, the clipboard, and handing addresses to
// the person's default programs.

#include "base/os_error.hpp"
#include "shell/shell_private.hpp"

namespace zembrook::shell {
namespace {

GtkWindow* parent_of(App::Impl& impl, const std::string& label) {
    if (label.empty()) return nullptr;
    auto* w = impl.find(label);
    return w ? GTK_WINDOW(w->window) : nullptr;
}

GtkWidget* make_message_dialog(App::Impl& impl, const MessageDialog& shown) {
    GtkMessageType type = shown.kind == MessageDialog::Kind::error     ? GTK_MESSAGE_ERROR
                          : shown.kind == MessageDialog::Kind::warning ? GTK_MESSAGE_WARNING
                                                                      : GTK_MESSAGE_INFO;
    GtkWindow* parent = parent_of(impl, shown.parent_label);
    GtkWidget* dialog = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GtkDialogFlags{}, type,
                                               GTK_BUTTONS_NONE, "%s", shown.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), shown.title.c_str());
    for (std::size_t i = 0; i < shown.buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), shown.buttons[i].c_str(), static_cast<gint>(i));
    if (!shown.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    return dialog;
}

std::optional<std::size_t> answer_of(const MessageDialog& shown, gint response) {
    if (response < 0 || static_cast<std::size_t>(response) >= shown.buttons.size()) return std::nullopt;
    return static_cast<std::size_t>(response);
}

struct AsyncDialog {
    MessageDialog shown;
    std::function<void(std::optional<std::size_t>)> answer;
};

void on_async_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<AsyncDialog> state(static_cast<AsyncDialog*>(data));
    auto answer = answer_of(state->shown, response);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    state->answer(answer);
}

struct FileDialogState {
    std::function<void(Result<std::vector<std::string>>)> answer;
};

// Every chosen entry as a local path; one that has none (a remote location
// picked through GVfs) fails the whole answer.
Result<std::vector<std::string>> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    std::string not_local;
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* f = files; f; f = f->next) {
        GFile* file = G_FILE(f->data);
        if (char* path = g_file_get_path(file)) {
            paths.emplace_back(path);
            g_free(path);
        } else if (not_local.empty()) {
            char* uri = g_file_get_uri(file);
            not_local = uri ? uri : "?";
            g_free(uri);
        }
        g_object_unref(file);
    }
    g_slist_free(files);
    if (!not_local.empty()) return fail("file_dialog_path_not_local:" + not_local);
    return paths;
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<FileDialogState> state(static_cast<FileDialogState*>(data));
    Result<std::vector<std::string>> paths = std::vector<std::string>{};
    if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
    g_object_unref(dialog);
    state->answer(std::move(paths));
}

}  // namespace

std::optional<std::size_t> App::message_dialog(const MessageDialog& shown) {
    GtkWidget* dialog = make_message_dialog(*impl_, shown);
    test_hook_dialog_shown(dialog, shown);
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return answer_of(shown, response);
}

void App::message_dialog_async(MessageDialog shown, std::function<void(std::optional<std::size_t>)> answer) {
    GtkWidget* dialog = make_message_dialog(*impl_, shown);
    auto* state = new AsyncDialog{std::move(shown), std::move(answer)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_async_response), state);
    gtk_widget_show(dialog);
    test_hook_dialog_shown(dialog, state->shown);
}

void App::file_dialog(FileDialog shown, std::function<void(Result<std::vector<std::string>>)> answer) {
    if (test_hook_file_dialog(shown, answer)) return;
    GtkFileChooserAction action = shown.mode == FileDialog::Mode::save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : shown.mode == FileDialog::Mode::folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        shown.title.c_str(), parent_of(*impl_, shown.parent_label), action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, shown.mode == FileDialog::Mode::open_multiple);
    if (shown.mode == FileDialog::Mode::save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!shown.default_path.empty()) {
        if (g_file_test(shown.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(chooser, shown.default_path.c_str());
        } else if (shown.mode == FileDialog::Mode::save) {
            gchar* dir = g_path_get_dirname(shown.default_path.c_str());
            gchar* base = g_path_get_basename(shown.default_path.c_str());
            if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
            gtk_file_chooser_set_current_name(chooser, base);
            g_free(dir);
            g_free(base);
        } else {
            gtk_file_chooser_set_filename(chooser, shown.default_path.c_str());
        }
    }
    for (const auto& [name, extensions] : shown.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, name.c_str());
        for (const auto& ext : extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (shown.may_create_folders) gtk_file_chooser_set_create_folders(chooser, TRUE);
    // GTK takes a proposed name only where a name is typed: saving.
    if (!shown.file_name.empty() && shown.mode == FileDialog::Mode::save)
        gtk_file_chooser_set_current_name(chooser, shown.file_name.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), new FileDialogState{std::move(answer)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void App::set_clipboard_text(std::string_view text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
    // Hand the text to a clipboard manager, so it outlives this process.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
}

void App::clipboard_text(std::function<void(std::optional<std::string>)> answer) {
    auto* state = new std::function<void(std::optional<std::string>)>(std::move(answer));
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<std::function<void(std::optional<std::string>)>> fn(
                static_cast<std::function<void(std::optional<std::string>)>*>(data));
            (*fn)(text ? std::optional<std::string>(text) : std::nullopt);
        },
        state);
}

Status App::open_externally(std::string_view url) {
    if (!impl_->config.external_opener) return fail("open_externally_failed:no opener was given");
    auto opened = impl_->config.external_opener(url);
    if (!opened) return fail("open_externally_failed:" + opened.error());
    return {};
}

}  // namespace zembrook::shell
