// The attachment commands through the command surface, over a real data
// folder; the file dialog is a stand-in that answers what a person chose.

#include "attachments/commands.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "attachments/file_dialog.hpp"
#include "base/hashing.hpp"
#include "ipc/commands.hpp"
#include "support/test_host.hpp"
#include "test_files.hpp"

namespace zembrook::ipc::testing {
namespace {

namespace fs = std::filesystem;
using test::write_file;

[[maybe_unused]] const bool kCommandsInstalled = install_commands({ipc_commands(), attachments_commands()});

class ChosenFiles final : public attachments::FileDialogs {
public:
    void show(attachments::FileDialogRequest request,
              std::function<void(Result<std::vector<std::string>>)> answer) override {
        {
            std::lock_guard hold(lock_);
            asked.push_back(std::move(request));
        }
        if (fails) throw std::runtime_error("the dialog broke");
        answer(chosen);
    }
    std::vector<attachments::FileDialogRequest> asked;
    Result<std::vector<std::string>> chosen = std::vector<std::string>{};
    bool fails = false;

private:
    std::mutex lock_;
};

class AttachmentCommands : public ::testing::Test {
protected:
    AttachmentCommands() { host.state().service_set.add(std::static_pointer_cast<attachments::FileDialogs>(dialogs)); }
    std::string run(const char* command, const std::string& payload) {
        auto call = host.invoke(command, payload);
        EXPECT_TRUE(call.handled) << command;
        return Host::text_of(call);
    }
    std::string data() const { return fs::canonical(host.dir().path()).string(); }
    Host host;
    std::shared_ptr<ChosenFiles> dialogs = std::make_shared<ChosenFiles>();
};

TEST_F(AttachmentCommands, ThePickerAsksWithItsFiltersAndInspectsTheChoice) {
    EXPECT_EQ(run("pick_director_attachments", R"({"imagesAllowed":true})"), "[]");
    ASSERT_EQ(dialogs->asked.size(), 1u);
    const auto& asked = dialogs->asked[0];
    EXPECT_EQ(asked.kind, "files");
    EXPECT_EQ(asked.title, "Attach files");
    ASSERT_EQ(asked.filters.size(), 3u);
    EXPECT_EQ(asked.filters[0].label, "Images");
    EXPECT_EQ(asked.filters[0].extensions.size(), 5u);
    EXPECT_EQ(asked.filters[1].label, "Text files");
    EXPECT_EQ(asked.filters[1].extensions.size(), 35u);
    EXPECT_EQ(asked.filters[2].extensions.size(), 40u);
    EXPECT_EQ(asked.filters[2].extensions[5], "txt");
    EXPECT_FALSE(asked.may_create_folders);

    write_file(host.dir() / "a.txt", "hello");
    write_file(host.dir() / "b.png", test::png_bytes(2, 2));
    dialogs->chosen = std::vector<std::string>{(host.dir() / "a.txt").string()};
    EXPECT_EQ(run("pick_director_attachments", R"({"imagesAllowed":false})"),
              R"([{"path":")" + (host.dir() / "a.txt").string() +
                  R"(","displayName":"a.txt","kind":"text","byteLength":5}])");
    ASSERT_EQ(dialogs->asked.back().filters.size(), 1u);
    EXPECT_EQ(dialogs->asked.back().filters[0].label, "Text files");
    dialogs->chosen = std::vector<std::string>{(host.dir() / "b.png").string()};
    EXPECT_EQ(run("pick_director_attachments", R"({"imagesAllowed":false})"),
              R"(error: "director_attachment_images_not_supported")");
    dialogs->chosen = fail("file_dialog_path_not_local:sftp://host/a.txt");
    EXPECT_EQ(run("pick_director_attachments", "{}"), R"(error: "file_dialog_path_not_local:sftp://host/a.txt")");
}

// What each dialog command asks of the window's dialog, and what it answers.
TEST_F(AttachmentCommands, TheDialogCommandsAskWithTheirArgumentsAndAnswerThePath) {
    const std::string home = (host.dir() / "home").string();
    std::filesystem::create_directories(home + "/Documents");
    const char* saved_home = std::getenv("HOME");
    const std::string kept_home = saved_home ? saved_home : "";
    struct Case {
        std::string home;  // HOME while asking
        const char* command;
        std::string payload;
        std::string kind;
        std::optional<std::string> title, start_folder, file_name;
        bool may_create_folders;
        std::vector<std::pair<std::string, std::vector<std::string>>> filters;
    };
    using Filters = std::vector<std::pair<std::string, std::vector<std::string>>>;
    const Case cases[] = {
        {home, "pick_file", "{}", "file", std::nullopt, std::nullopt, std::nullopt, false, {}},
        {home, "pick_file", R"({"title":" Godot ","filters":[["Programs",["exe","cmd"]],["All",[]]]})", "file",
         " Godot ", std::nullopt, std::nullopt, false, Filters{{"Programs", {"exe", "cmd"}}, {"All", {}}}},
        {home, "pick_folder", R"({"title":"T","defaultPath":" /srv/games ","canCreateDirectories":true})", "folder",
         "T", " /srv/games ", std::nullopt, true, {}},
        {home, "pick_folder", R"({"title":null,"defaultPath":"","canCreateDirectories":false})", "folder",
         std::nullopt, std::nullopt, std::nullopt, false, {}},
        {home, "pick_folder", R"({"defaultPath":" \t","canCreateDirectories":null})", "folder", std::nullopt,
         std::nullopt, std::nullopt, false, {}},
        {home + "///", "pick_save_path", R"({"fileName":" a b.zip ","startIn":"documents","filters":[["Zip",["zip"]]]})",
         "save", std::nullopt, home + "/Documents", " a b.zip ", false, Filters{{"Zip", {"zip"}}}},
        {home, "pick_save_path", R"({"fileName":"   ","startIn":"Documents"})", "save", std::nullopt, std::nullopt,
         std::nullopt, false, {}},
        {home, "pick_save_path", R"({"startIn":" documents"})", "save", std::nullopt, std::nullopt, std::nullopt,
         false, {}},
        {home + "/nowhere", "pick_save_path", R"({"startIn":"documents"})", "save", std::nullopt, std::nullopt,
         std::nullopt, false, {}},
        {"  ", "pick_save_path", R"({"startIn":"documents"})", "save", std::nullopt, std::nullopt, std::nullopt,
         false, {}},
    };
    dialogs->chosen = std::vector<std::string>{"/picked/one", "/picked/two"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.payload + " HOME=" + c.home);
        setenv("HOME", c.home.c_str(), 1);
        EXPECT_EQ(run(c.command, c.payload), R"("/picked/one")");
        const auto& asked = dialogs->asked.back();
        EXPECT_EQ(asked.kind, c.kind);
        EXPECT_EQ(asked.title, c.title);
        EXPECT_EQ(asked.start_folder, c.start_folder);
        EXPECT_EQ(asked.file_name, c.file_name);
        EXPECT_EQ(asked.may_create_folders, c.may_create_folders);
        Filters filters;
        for (const auto& f : asked.filters) filters.emplace_back(f.label, f.extensions);
        EXPECT_EQ(filters, c.filters);
    }
    unsetenv("HOME");
    EXPECT_EQ(run("pick_save_path", R"({"startIn":"documents"})"), R"("/picked/one")");
    EXPECT_EQ(dialogs->asked.back().start_folder, std::nullopt);
    setenv("HOME", kept_home.c_str(), 1);
    if (!saved_home) unsetenv("HOME");

    // Dismissed: null. A chosen path that is not UTF-8 comes with U+FFFD in
    // place of its bad byte; the dialog's own error passes through.
    dialogs->chosen = std::vector<std::string>{};
    for (const char* command : {"pick_file", "pick_folder", "pick_save_path"}) EXPECT_EQ(run(command, "{}"), "null");
    dialogs->chosen = std::vector<std::string>{"/picked/caf\xe9"};
    EXPECT_EQ(run("pick_folder", "{}"), "\"/picked/caf\xef\xbf\xbd\"");
    dialogs->chosen = fail("file_dialog_path_not_local:sftp://host/a");
    EXPECT_EQ(run("pick_file", "{}"), R"(error: "file_dialog_path_not_local:sftp://host/a")");

    // A filter is a pair of a name and its extensions, nothing else; a broken
    // dialog fails the command with its own prefix.
    const std::size_t asked = dialogs->asked.size();
    for (const char* bad : {R"([["Zip"]])", R"([["Zip",["zip"],"x"]])", R"([["Zip","zip"]])", R"([{"Zip":["zip"]}])"}) {
        std::string answer = run("pick_file", std::string(R"({"filters":)") + bad + "}");
        EXPECT_TRUE(answer.starts_with("error: ")) << bad << " " << answer;
    }
    EXPECT_EQ(dialogs->asked.size(), asked);
    dialogs->fails = true;
    std::string broken = run("pick_save_path", "{}");
    EXPECT_TRUE(broken.starts_with(R"(error: "file_dialog_task_failed:)")) << broken;
    EXPECT_NE(broken.find("the dialog broke"), std::string::npos) << broken;
}

TEST_F(AttachmentCommands, DroppedFilesAndTheEmptyClipboard) {
    EXPECT_EQ(run("inspect_dropped_attachments", R"({"paths":[]})"), "[]");
    std::string nine = R"({"paths":[)";
    for (int i = 0; i < 9; ++i) nine += std::string(i ? "," : "") + "\"/x/" + std::to_string(i) + ".txt\"";
    EXPECT_EQ(run("inspect_dropped_attachments", nine + "]}"), R"(error: "director_attachment_too_many")");
    EXPECT_EQ(run("inspect_dropped_attachments", R"({"paths":["/x/a.png"],"imagesAllowed":false})"),
              R"(error: "director_attachment_images_not_supported")");
    EXPECT_EQ(run("paste_director_attachments", "{}"), "[]");
}

TEST_F(AttachmentCommands, PastedBase64IsCheckedStrictlyAndCappedBeforeDecoding) {
    const std::string png = test::png_bytes(3, 3);
    const std::string b64 = base64_encode(png);
    const std::string staged = run("stage_pasted_attachment", R"({"data":" \n)" + b64 + R"(\n "})");
    EXPECT_TRUE(staged.starts_with(R"([{"path":")" + data() + "/director-clipboard-v1/pasted-")) << staged;
    EXPECT_TRUE(staged.ends_with(R"(.png","kind":"image","byteLength":)" + std::to_string(png.size()) + "}]"))
        << staged;

    const fs::path folder = fs::path(data()) / "director-clipboard-v1";
    auto count = [&] { return std::distance(fs::directory_iterator(folder), fs::directory_iterator()); };
    const std::string broken = b64.substr(0, 8) + "\\n" + b64.substr(8);
    const std::string unpadded = base64_encode("abcd").substr(0, 6);
    for (const std::string& bad : {broken, unpadded, std::string("!!!!")})
        EXPECT_EQ(run("stage_pasted_attachment", R"({"data":")" + bad + R"("})"),
                  R"(error: "director_attachment_unreadable")")
            << bad;
    EXPECT_EQ(run("stage_pasted_attachment", R"({"data":")" + base64_encode("plain words") + R"("})"),
              R"(error: "director_attachment_unsupported_type")");
    EXPECT_EQ(run("stage_pasted_attachment",
                  R"({"data":")" + base64_encode(test::padded(png, 10'485'761)) + R"("})"),
              R"(error: "director_attachment_too_large")");
    // Too long to be any picture within the limit: refused without decoding
    // (the text is not even Base64).
    EXPECT_EQ(run("stage_pasted_attachment", R"({"data":")" + std::string(13'981'019, '!') + R"("})"),
              R"(error: "director_attachment_too_large")");
    EXPECT_EQ(count(), 1);

    EXPECT_TRUE(run("stage_text_attachment", R"({"text":"long text"})").find(R"("kind":"text","byteLength":9)") !=
                std::string::npos);
    EXPECT_EQ(run("stage_text_attachment", R"({"text":"  "})"), R"(error: "director_attachment_unreadable")");
}

TEST_F(AttachmentCommands, StoredPicturesAndSoundsAnswerDataUrlsOrNull) {
    const std::string digest(64, 'b');
    EXPECT_EQ(run("message_image", R"({"sha256":")" + digest + R"(","full":true})"), "null");
    EXPECT_EQ(run("message_image", R"({"sha256":"B","full":true})"), R"(error: "message_image_hash_invalid")");
    const std::string gif = test::gif_bytes(64);
    write_file(host.dir() / "message-images-v1" / digest, gif);
    EXPECT_EQ(run("message_image", R"({"sha256":")" + digest + R"(","full":false})"),
              "\"data:image/gif;base64," + base64_encode(gif) + "\"");
    EXPECT_EQ(run("read_chat_picture", R"({"sha256":")" + digest + R"("})"), "null");
    EXPECT_EQ(run("read_chat_sound", R"({"path":"relative.wav"})"), R"(error: "chat_sound_path_invalid: relative.wav")");
    EXPECT_EQ(run("read_chat_sound", R"({"path":"/nowhere/x.ogg"})"), "null");
}

}  // namespace
}  // namespace zembrook::ipc::testing
