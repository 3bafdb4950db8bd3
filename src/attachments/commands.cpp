// Each command runs its file work (or its wait for the person's choice) as
// one job on the blocking pool; a job that fails by itself answers the
// command's own prefix and the failure's description.

#include "attachments/commands.hpp"

#include "attachments/attachment_reader.hpp"
#include "base/app_folders.hpp"
#include "codec/error_text.hpp"
#include "attachments/file_dialog.hpp"
#include "attachments/staging.hpp"
#include "attachments/stored_media.hpp"
#include "base/hashing.hpp"
#include "base/utf8.hpp"
#include "codec/path_codec.hpp"
#include "ipc/command_work.hpp"

namespace zembrook {
namespace attachments {

// The dialogs' filters as the page sends them: each a pair of its name and
// its extensions.
struct DialogFilters {
    std::vector<FileDialogFilter> list;
};

}  // namespace attachments

namespace codec {

template <>
struct Codec<attachments::DialogFilters> {
    static constexpr std::string_view kTableWording = "list of file filters";
    static constexpr std::string_view kPair = "a tuple of size 2";

    static bool read(Reader& r, attachments::DialogFilters& v) {
        if (!r.begin_seq(Expected{"a sequence"})) return false;
        v.list.clear();
        bool ok = true;
        for (;;) {
            bool more = false;
            if (!r.next_element(more)) {
                ok = false;
                break;
            }
            if (!more) break;
            if (!read_pair(r, v.list.emplace_back())) {
                ok = false;
                break;
            }
        }
        return r.end_seq(ok);
    }
    // Exactly two elements: a third is refused by the sequence's end.
    static bool read_pair(Reader& r, attachments::FileDialogFilter& filter) {
        if (!r.begin_seq(Expected{kPair})) return false;
        bool ok = true;
        for (std::size_t i = 0; i < 2 && ok; ++i) {
            bool more = false;
            if (!r.next_element(more)) ok = false;
            else if (!more) ok = r.fail(invalid_length(i, kPair));
            else if (i == 0) ok = Codec<std::string>::read(r, filter.label);
            else ok = Codec<std::vector<std::string>>::read(r, filter.extensions);
        }
        return r.end_seq(ok);
    }
    static void write(Writer& w, const attachments::DialogFilters& v) { w.json(to_json(v)); }
    static Json to_json(const attachments::DialogFilters& v) {
        Json::Array out;
        for (const auto& filter : v.list)
            out.push_back(Json(Json::Array{Json(filter.label), Codec<std::vector<std::string>>::to_json(filter.extensions)}));
        return Json(std::move(out));
    }
    static void ts_type(TsWriter& w) { w.text("[string, string[]][]"); }
};

}  // namespace codec

namespace {

using namespace attachments;
using ipc::run_blocking;
using Attachments = std::vector<DirectorAttachment>;
using DataUrl = std::optional<std::string>;

constexpr std::string_view kPickerFailed = "director_attachment_picker_failed:";
constexpr std::string_view kClipboardFailed = "director_attachment_clipboard_failed:";
constexpr std::string_view kStagingFailed = "director_attachment_staging_failed:";
// Base64 of the largest picture (10 MiB) is at most this long.
constexpr std::size_t kMaxPastedBase64Bytes = 13'981'018;

// The page reads JSON: a chosen path that is not UTF-8 cannot be sent.
Result<Attachments> for_page(Result<Attachments> list) {
    if (!list) return list;
    for (const auto& a : *list)
        if (!is_valid_utf8(a.path.native())) return fail(std::string(codec::kPathNotUtf8));
    return list;
}

// A page that does not say lets pictures through; the reader still checks them.
bool pictures_allowed(std::optional<bool> images_allowed) { return images_allowed.value_or(true); }

std::vector<std::filesystem::path> as_paths(const std::vector<std::string>& texts) {
    return {texts.begin(), texts.end()};
}

Result<Attachments> pick_director_attachments(AppState& state, std::optional<bool> images) {
    const bool images_allowed = pictures_allowed(images);
    return run_blocking<Attachments>(
        [&state, images_allowed]() -> Result<Attachments> {
            auto chosen = TRY(show_file_dialog(state, attachment_picker_request(images_allowed)));
            if (chosen.empty()) return Attachments{};
            return for_page(inspect_attachments_checking_images(chosen, images_allowed));
        },
        kPickerFailed);
}

Result<Attachments> inspect_dropped_attachments(std::vector<std::string> paths, std::optional<bool> images) {
    return run_blocking<Attachments>(
        [paths = as_paths(paths), images_allowed = pictures_allowed(images)] {
            return inspect_attachments_checking_images(paths, images_allowed);
        },
        kPickerFailed);
}

// Nothing is read from the clipboard here: pasted pictures come as Base64
// through stage_pasted_attachment, pasted text through stage_text_attachment.
Result<Attachments> paste_director_attachments(ipc::AppHandle&, AppState&) {
    return run_blocking<Attachments>([]() -> Result<Attachments> { return Attachments{}; }, kClipboardFailed);
}

Result<Attachments> stage_pasted_attachment(AppState& state, std::string data) {
    return run_blocking<Attachments>(
        [data = std::move(data), folder = state.data_folder()]() -> Result<Attachments> {
            auto decoded = base64_decode_strict(trim_whitespace(data), kMaxPastedBase64Bytes);
            if (!decoded) {
                if (decoded.error() == "base64_too_large") return fail(attachment_error("too_large"));
                return fail(attachment_error("unreadable"));
            }
            return stage_clipboard_image(*decoded, folder);
        },
        kClipboardFailed);
}

Result<Attachments> stage_text_attachment(AppState& state, std::string text) {
    return run_blocking<Attachments>(
        [text = std::move(text), folder = state.data_folder()] { return stage_clipboard_text(text, folder); },
        kStagingFailed);
}

Result<DataUrl> message_image(AppState& state, std::string sha256, bool full) {
    return run_blocking<DataUrl>(
        [folder = state.data_folder(), sha256 = std::move(sha256), full] {
            return message_image_body(folder, sha256, full);
        },
        "message_image_task_failed:");
}

Result<DataUrl> read_chat_picture(AppState& state, std::string sha256) {
    return run_blocking<DataUrl>(
        [folder = state.data_folder() / kChatPicturesFolder, sha256 = std::move(sha256)] {
            return read_chat_picture_file(folder, sha256);
        },
        "chat_picture_task_failed:");
}

Result<DataUrl> read_chat_sound(std::string path) {
    return run_blocking<DataUrl>([path = std::filesystem::path(path)] { return read_chat_sound_file(path); },
                                 "chat_sound_task_failed:");
}

// ---- the native dialogs ----------------------------------------------------

constexpr std::string_view kFileDialogFailed = "file_dialog_task_failed:";
using PickedPath = std::optional<std::string>;

bool is_blank(const std::optional<std::string>& text) { return !text || trim_whitespace(*text).empty(); }

// A blank text is not given; any other is kept as written.
std::optional<std::string> unless_blank(std::optional<std::string> text) {
    if (is_blank(text)) return std::nullopt;
    return text;
}

// The first path chosen, as text the page can read (invalid UTF-8 replaced);
// none when the person dismissed the dialog. With `start_in_documents` the
// dialog opens in the home's Documents folder when that exists (looked up on
// the job: it may wait on the disk).
Result<PickedPath> pick_one(AppState& state, FileDialogRequest request, bool start_in_documents = false) {
    return run_blocking<PickedPath>(
        [&state, request = std::move(request), start_in_documents]() mutable -> Result<PickedPath> {
            if (start_in_documents)
                if (auto folder = home_documents_folder()) request.start_folder = folder->string();
            auto chosen = TRY(show_file_dialog(state, std::move(request)));
            if (chosen.empty()) return PickedPath{};
            return PickedPath{utf8_lossy(chosen.front().native())};
        },
        kFileDialogFailed);
}

Result<PickedPath> pick_file(AppState& state, std::optional<std::string> title,
                             std::optional<DialogFilters> filters) {
    FileDialogRequest request;
    request.kind = "file";
    request.title = std::move(title);
    if (filters) request.filters = std::move(filters->list);
    return pick_one(state, std::move(request));
}

Result<PickedPath> pick_folder(AppState& state, std::optional<std::string> title,
                               std::optional<std::string> default_path, std::optional<bool> can_create_directories) {
    FileDialogRequest request;
    request.kind = "folder";
    request.title = std::move(title);
    request.start_folder = unless_blank(std::move(default_path));
    request.may_create_folders = can_create_directories.value_or(false);
    return pick_one(state, std::move(request));
}

// Only the exact word "documents" asks for a start folder.
Result<PickedPath> pick_save_path(AppState& state, std::optional<std::string> title,
                                  std::optional<std::string> file_name, std::optional<DialogFilters> filters,
                                  std::optional<std::string> start_in) {
    FileDialogRequest request;
    request.kind = "save";
    request.title = std::move(title);
    request.file_name = unless_blank(std::move(file_name));
    if (filters) request.filters = std::move(filters->list);
    return pick_one(state, std::move(request), start_in == "documents");
}

constexpr ipc::CommandEntry kAttachmentCommands[] = {
    ipc::async_command<&pick_director_attachments>("pick_director_attachments", "imagesAllowed"),
    ipc::async_command<&inspect_dropped_attachments>("inspect_dropped_attachments", "paths", "imagesAllowed"),
    ipc::async_command<&paste_director_attachments>("paste_director_attachments"),
    ipc::async_command<&stage_pasted_attachment>("stage_pasted_attachment", "data"),
    ipc::async_command<&stage_text_attachment>("stage_text_attachment", "text"),
    ipc::async_command<&message_image>("message_image", "sha256", "full"),
    ipc::async_command<&read_chat_picture>("read_chat_picture", "sha256"),
    ipc::async_command<&read_chat_sound>("read_chat_sound", "path"),
    ipc::async_command<&pick_file>("pick_file", "title", "filters"),
    ipc::async_command<&pick_folder>("pick_folder", "title", "defaultPath", "canCreateDirectories"),
    ipc::async_command<&pick_save_path>("pick_save_path", "title", "fileName", "filters", "startIn"),
};

}  // namespace

std::span<const ipc::CommandEntry> attachments_commands() { return kAttachmentCommands; }

}  // namespace zembrook
