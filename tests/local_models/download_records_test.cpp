// The local models' record files: a download's phase, the queue, the picked
// folders and the found-model choices, read strictly and written indented;
// and the files replaced whole.

#include "local_models/download_records.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "codec/json.hpp"
#include "support/temp_dir.hpp"

namespace zembrook::local_models {
namespace {

namespace fs = std::filesystem;

struct Case {
    std::string in;
    std::string out;  // the compact text written back, or "error: " and the reader's text
};

template <class T>
std::string round_trip(std::string_view text) {
    auto r = codec::read<T>(text);
    if (!r) return "error: " + r.error();
    auto written = codec::try_write(*r);
    return written ? *written : "encode error: " + written.error();
}

TEST(DownloadState, ReadsThePhaseWhereverItStandsAndWritesItFirst) {
    const Case cases[] = {
        {R"({"phase":"finished"})", R"({"phase":"finished"})"},
        {R"({"phase":"finished","by":"x","extra":[1]})", R"({"phase":"finished"})"},
        {R"({"by":{"deep":[1,2]},"phase":"queued"})", R"({"phase":"queued"})"},
        {R"({"attempts":2,"phase":"paused","by":"system"})",
         R"({"phase":"paused","by":"system","reason":null,"retryAtMs":null,"attempts":2,"lastError":null})"},
        {R"({"phase":"paused","by":{"system":null},"reason":"network","retryAtMs":1700000000000,"attempts":4294967295,)"
         R"("lastError":"reset","other":{"a":1}})",
         R"({"phase":"paused","by":"system","reason":"network","retryAtMs":1700000000000,"attempts":4294967295,)"
         R"("lastError":"reset"})"},
        {R"({"phase":"failed","class":"checksum","detail":{"reason":"r","copyDetails":"c"}})",
         R"({"phase":"failed","class":"checksum","detail":{"reason":"r","httpStatus":null,"file":null,"drive":null,)"
         R"("freeBytes":null,"neededBytes":null,"suggestedDrive":null,"suggestedFolder":null,"folder":null,)"
         R"("osError":null,"expectedSha256":null,"actualSha256":null,"copyDetails":"c"}})"},
        {R"({"detail":["r",404,"f","d",1,2,"sd","sf","fo","os","e","a","c"],"class":"not_found","phase":"failed"})",
         R"({"phase":"failed","class":"not_found","detail":{"reason":"r","httpStatus":404,"file":"f","drive":"d",)"
         R"("freeBytes":1,"neededBytes":2,"suggestedDrive":"sd","suggestedFolder":"sf","folder":"fo","osError":"os",)"
         R"("expectedSha256":"e","actualSha256":"a","copyDetails":"c"}})"},
        {R"(["paused","developer",null,null,3,null])",
         R"({"phase":"paused","by":"developer","reason":null,"retryAtMs":null,"attempts":3,"lastError":null})"},
        {R"(["queued"])", R"({"phase":"queued"})"},
        // A stored reason may be its index.
        {R"({"phase":"paused","by":"system","reason":1,"attempts":0})",
         R"({"phase":"paused","by":"system","reason":"drive_missing","retryAtMs":null,"attempts":0,"lastError":null})"},
        // Refusals of the tag.
        {R"(["queued",1])", "error: invalid length 1, expected 0 elements in sequence at line 1 column 12"},
        {"[]", "error: missing field `phase` at line 1 column 2"},
        {R"({"by":"system"})", "error: missing field `phase` at line 1 column 15"},
        {R"({"phase":"queued","phase":"queued"})", "error: duplicate field `phase` at line 1 column 25"},
        {R"({"phase":"Paused","by":"system","attempts":1})",
         "error: unknown variant `Paused`, expected one of `queued`, `downloading`, `paused`, `verifying`, `failed`, "
         "`finished` at line 1 column 17"},
        {R"({"phase":1})", "error: invalid type: integer `1`, expected variant identifier at line 1 column 10"},
        {R"({"phase":{"queued":null}})", "error: invalid type: map, expected variant identifier at line 1 column 9"},
        {R"("queued")", "error: invalid type: string \"queued\", expected internally tagged enum DownloadState at line 1 "
                        "column 8"},
        // Refusals of a variant's fields stand at the end of the whole state.
        {R"({"phase":"paused","by":"system"})", "error: missing field `attempts` at line 1 column 32"},
        {R"({"phase":"paused","by":"system","attempts":4294967296})",
         "error: invalid value: integer `4294967296`, expected u32 at line 1 column 54"},
        {R"({"phase":"paused","by":"user","attempts":1})",
         "error: unknown variant `user`, expected `developer` or `system` at line 1 column 43"},
        {R"({"phase":"paused","by":2,"attempts":1})",
         "error: invalid type: integer `2`, expected string or map at line 1 column 38"},
        {R"({"phase":"paused","by":"system","attempts":1,"attempts":2})",
         "error: duplicate field `attempts` at line 1 column 58"},
        {R"({"phase":"failed","class":"space","detail":{"reason":"r"}})",
         "error: missing field `copyDetails` at line 1 column 58"},
        {R"({"phase":"failed","class":"space","detail":{"reason":"r","copyDetails":"c","httpStatus":70000}})",
         "error: invalid value: integer `70000`, expected u16 at line 1 column 95"},
        {R"({"phase":"failed","class":"space","detail":{"reason":"r","copyDetails":"c","reason":"s"}})",
         "error: duplicate field `reason` at line 1 column 89"},
        {R"({"phase":"failed","class":"space","detail":"r"})",
         "error: invalid type: string \"r\", expected struct FailDetail at line 1 column 47"},
        {R"(["paused","developer",null,null])",
         "error: invalid length 3, expected struct variant DownloadState::Paused with 5 elements at line 1 column 32"},
        {R"(["failed","space"])",
         "error: invalid length 1, expected struct variant DownloadState::Failed with 2 elements at line 1 column 18"},
        {R"(["paused","developer",null,null,3,null,7])",
         "error: invalid length 6, expected 5 elements in sequence at line 1 column 41"},
        // A malformed text later in the object wins over a field's refusal.
        {R"({"phase":"paused","by":"user","attempts":1,})", "error: trailing comma at line 1 column 44"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<DownloadState>(c.in), c.out) << c.in;

    // Read as a command argument, the same rules give the value tree's texts.
    auto tree = codec::read_value<DownloadState>(*codec::Json::parse(R"({"phase":"paused","by":"x","attempts":1})"));
    EXPECT_EQ(tree.error(), "unknown variant `x`, expected `developer` or `system`");
    EXPECT_EQ(codec::to_json(DownloadState{Paused{PausedBy::system, PauseReason::drive_missing, std::nullopt, 1, "e"}}).dump(),
              R"({"attempts":1,"by":"system","lastError":"e","phase":"paused","reason":"drive_missing","retryAtMs":null})");
}

Download sample_download(std::string id, DownloadState state) {
    return Download{std::move(id), "Qwen 7B", std::nullopt, "org/model", "abc123", std::nullopt,
                    "/models/qwen", {FileEntry{"model.gguf", 10, "ff", std::nullopt, 4}}, std::move(state),
                    1700000000000, std::nullopt};
}

TEST(DownloadsRecord, WritesEveryKeyIndentedInDeclarationOrder) {
    Record record{{sample_download("d1", Queued{})}, std::nullopt};
    EXPECT_EQ(*codec::try_write_pretty(record),
              "{\n"
              "  \"downloads\": [\n"
              "    {\n"
              "      \"id\": \"d1\",\n"
              "      \"name\": \"Qwen 7B\",\n"
              "      \"variant\": null,\n"
              "      \"repo\": \"org/model\",\n"
              "      \"commit\": \"abc123\",\n"
              "      \"catalogueId\": null,\n"
              "      \"folder\": \"/models/qwen\",\n"
              "      \"files\": [\n"
              "        {\n"
              "          \"path\": \"model.gguf\",\n"
              "          \"sizeBytes\": 10,\n"
              "          \"sha256\": \"ff\",\n"
              "          \"role\": null,\n"
              "          \"doneBytes\": 4\n"
              "        }\n"
              "      ],\n"
              "      \"state\": {\n"
              "        \"phase\": \"queued\"\n"
              "      },\n"
              "      \"addedAtMs\": 1700000000000,\n"
              "      \"finishedAtMs\": null\n"
              "    }\n"
              "  ],\n"
              "  \"speedLimitBytesPerSecond\": null\n"
              "}");
    EXPECT_EQ(*codec::try_write_pretty(Record{}), "{\n  \"downloads\": [],\n  \"speedLimitBytesPerSecond\": null\n}");
    EXPECT_EQ(*codec::try_write_pretty(PickedFolders{{"/a", "/b"}}), "{\n  \"folders\": [\n    \"/a\",\n    \"/b\"\n  ]\n}");
    EXPECT_EQ(*codec::try_write_pretty(Settings{}), "{\n  \"folders\": [],\n  \"hidden\": []\n}");
}

TEST(DownloadsRecord, ReadsStrictly) {
    const std::string download =
        R"({"id":"d","name":"n","repo":"r","commit":"c","folder":"/f","files":[],"state":{"phase":"queued"},"addedAtMs":1})";
    const Case cases[] = {
        {R"({"downloads":[]})", R"({"downloads":[],"speedLimitBytesPerSecond":null})"},
        {"[[],1048576]", R"({"downloads":[],"speedLimitBytesPerSecond":1048576})"},
        {"[[]]", "error: invalid length 1, expected struct Record with 2 elements at line 1 column 4"},
        {"[[],null,3]", "error: trailing characters at line 1 column 10"},
        {R"({"downloads":[)" + download + "]}",
         R"({"downloads":[{"id":"d","name":"n","variant":null,"repo":"r","commit":"c","catalogueId":null,"folder":"/f",)"
         R"("files":[],"state":{"phase":"queued"},"addedAtMs":1,"finishedAtMs":null}],"speedLimitBytesPerSecond":null})"},
        {R"({"downloads":[{"x":{"nested":{"deep":[null]}},)" + download.substr(1) + "]}",
         R"({"downloads":[{"id":"d","name":"n","variant":null,"repo":"r","commit":"c","catalogueId":null,"folder":"/f",)"
         R"("files":[],"state":{"phase":"queued"},"addedAtMs":1,"finishedAtMs":null}],"speedLimitBytesPerSecond":null})"},
        {R"({"downloads":[],"downloads":[]})", "error: duplicate field `downloads` at line 1 column 27"},
        {R"({"speedLimitBytesPerSecond":1})", "error: missing field `downloads` at line 1 column 30"},
        {R"({"downloads":[],"speedLimitBytesPerSecond":-1})",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 45"},
        {R"({"downloads":[{"id":"d","name":"n","repo":"r","commit":"c","folder":7,"files":[],"state":["queued"],"addedAtMs":1}]})",
         "error: invalid type: integer `7`, expected path string at line 1 column 69"},
        {R"({"downloads":[{"id":"d","name":"n","repo":"r","commit":"c","folder":"/f","files":[["p",-1,"s",null,0]],)"
         R"("state":["queued"],"addedAtMs":1}]})",
         "error: invalid value: integer `-1`, expected u64 at line 1 column 89"},
        {R"({"downloads":[{"id":"d","name":"n","repo":"r","commit":"c","folder":"/f","files":[["p",1.5,"s",null,0]],)"
         R"("state":["queued"],"addedAtMs":1}]})",
         "error: invalid type: floating point `1.5`, expected u64 at line 1 column 90"},
        {R"({"downloads":[{"id":"d","name":"n","repo":"r","commit":"c","folder":"/f",)"
         R"("files":[["p",18446744073709551615,"s",null,0]],"state":["queued"],"addedAtMs":1}]})",
         R"({"downloads":[{"id":"d","name":"n","variant":null,"repo":"r","commit":"c","catalogueId":null,"folder":"/f",)"
         R"("files":[{"path":"p","sizeBytes":18446744073709551615,"sha256":"s","role":null,"doneBytes":0}],)"
         R"("state":{"phase":"queued"},"addedAtMs":1,"finishedAtMs":null}],"speedLimitBytesPerSecond":null})"},
        {R"({"downloads":[]} x)", "error: trailing characters at line 1 column 18"},
        {"5", "error: invalid type: integer `5`, expected struct Record at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<Record>(c.in), c.out) << c.in;
    EXPECT_EQ(round_trip<Settings>(R"({"folders":["/a"]})"), "error: missing field `hidden` at line 1 column 18");
    EXPECT_EQ(round_trip<Settings>(R"([["/a"],[]])"), R"({"folders":["/a"],"hidden":[]})");
    EXPECT_EQ(round_trip<PickedFolders>("[]"), "error: invalid length 0, expected struct PickedFolders with 1 element at line 1 column 2");
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    EXPECT_EQ(round_trip<Record>(R"({"x":)" + deep + R"(,"downloads":[]})"),
              "error: recursion limit exceeded at line 1 column 133");
}

TEST(DownloadsRecordFile, ReplacesWholeAndReadsBack) {
    test::TempDir dir;
    const fs::path file = dir / "support/local-models/downloads.json";
    auto missing = load_downloads(file);
    EXPECT_TRUE(missing.absent);
    EXPECT_EQ(missing.record, Record{});

    Record record{{sample_download("d1", Paused{PausedBy::system, PauseReason::network, 5, 2, "timed out"}),
                   sample_download("d2", Failed{FailClass::space, FailDetail{.reason = "disk", .copy_details = "c"}})},
                  1048576};
    ASSERT_TRUE(replace_downloads(file, record).has_value());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto back = load_downloads(file);
    EXPECT_FALSE(back.absent);
    EXPECT_FALSE(back.damaged);
    EXPECT_EQ(back.record, record);
    // Nothing is left beside the file.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(file.parent_path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"downloads.json"});

    // A folder that is not UTF-8 cannot be encoded; the old file stays.
    Record bad = record;
    bad.downloads[0].folder = "/models/\xff";
    EXPECT_EQ(replace_downloads(file, bad).error(), "local_models_record_encode:path contains invalid UTF-8 characters");
    EXPECT_EQ(load_downloads(file).record, record);

    EXPECT_EQ(replace_downloads("downloads.json", record).error(), "local_models_record_folder_missing");
    test::write_file(dir / "blocked", "a file where a folder should be");
    EXPECT_EQ(replace_downloads(dir / "blocked/downloads.json", record).error(),
              "local_models_record_folder:own_folder_not_folder");
}

TEST(DownloadsRecordFile, ADamagedFileReadsAsAbsentAndIsKeptAside) {
    test::TempDir dir;
    const fs::path file = dir / "downloads.json";
    const std::string damaged = R"({"downloads":[]} trailing)";
    test::write_file(file, damaged);
    auto read = load_downloads(file);
    EXPECT_FALSE(read.absent);
    ASSERT_TRUE(read.damaged.has_value());
    EXPECT_EQ(*read.damaged, "trailing characters at line 1 column 18");
    EXPECT_EQ(read.record, Record{});
    // The next replacement does not destroy what was there.
    ASSERT_TRUE(replace_downloads(file, Record{}).has_value());
    EXPECT_EQ(test::read_file(dir / "downloads.json.damaged"), damaged);

    // A link at the file's name is not followed.
    test::write_file(dir / "elsewhere.json", R"({"folders":["/x"],"hidden":[]})");
    fs::create_symlink(dir / "elsewhere.json", dir / "found.json");
    auto linked = load_found_settings(dir / "found.json");
    EXPECT_TRUE(linked.damaged.has_value());
    EXPECT_EQ(linked.record, Settings{});
}

TEST(DownloadsRecordFile, ReplacementsAtOnceEachLandWhole) {
    // Two writers at once must not share a temporary file: every read sees
    // one of the whole records.
    test::TempDir dir;
    const fs::path file = dir / "found.json";
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            Settings settings{{std::string(1000, static_cast<char>('a' + w))}, {}};
            for (int i = 0; i < 25; ++i) EXPECT_TRUE(replace_found_settings(file, settings).has_value());
        });
    }
    for (auto& t : writers) t.join();
    auto read = load_found_settings(file);
    ASSERT_FALSE(read.damaged) << *read.damaged;
    ASSERT_EQ(read.record.folders.size(), 1u);
    EXPECT_EQ(read.record.folders[0].size(), 1000u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace zembrook::local_models
