// A template's unpacking into a new game's folder (the plan check, the
// bound folder, every file created new through it, the engine pin and the
// project record) of a generated 2,000-file, 40 MiB zip, beside a bare
// libarchive extraction of the same zip with plain open and write calls, in
// the same run. Target: the unpacking's median within 1.5 times the bare
// extraction's. Run:
//   build/bench/bench/template_unpack_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "path_policy/root_handle.hpp"
#include "projects/template_unpack.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zembrook;

constexpr int kFiles = 2000;
constexpr std::size_t kFileBytes = (40u << 20) / kFiles;

// Text-like bytes that deflate about as well as scripts and scenes do.
std::string file_content(std::mt19937& random) {
    static const char* kWords[] = {"extends", "Node2D", "func", "_ready", "var", "speed", "position", "\n\t",
                                   "return", "if", "else", "Vector2", "(", ")", ":", " = "};
    std::string text;
    text.reserve(kFileBytes);
    while (text.size() < kFileBytes) {
        text += kWords[random() % 16];
        text += static_cast<char>('a' + random() % 26);
        text += ' ';
    }
    text.resize(kFileBytes);
    return text;
}

void add_entry(archive* writer, const std::string& name, const std::string& content) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, content.data(), content.size());
    archive_entry_free(entry);
}

struct Fixture {
    fs::path folder;
    fs::path zip;
    int round = 0;
    Fixture() {
        char pattern[] = "/tmp/zembrook-template-bench-XXXXXX";
        folder = ::mkdtemp(pattern);
        zip = folder / "bench-1.zip";
        archive* writer = archive_write_new();
        archive_write_set_format_zip(writer);
        archive_write_set_options(writer, "zip:compression=deflate");
        archive_write_open_filename(writer, zip.c_str());
        add_entry(writer, "project.godot",
                  "config_version=5\n\n[application]\n\nconfig/name=\"Bench\"\n"
                  "config/features=PackedStringArray(\"4.3\", \"Forward Plus\")\n");
        std::mt19937 random(7);
        for (int i = 1; i < kFiles; ++i)
            add_entry(writer, "levels/level" + std::to_string(i % 40) + "/part" + std::to_string(i) + ".gd",
                      file_content(random));
        archive_write_close(writer);
        archive_write_free(writer);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path fresh_target() { return folder / ("game-" + std::to_string(++round)); }
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

const projects::TemplateCreateRequest kRequest{"bench", "Bench", "1", std::string(64, '0'), "v1/templates/bench-1.zip",
                                               "2d"};

void BM_UnpackTemplate(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = f.fresh_target();
        fs::create_directory(target);
        auto root = open_project_root(target.string());
        if (!root) state.SkipWithError(root.error().c_str());
        const auto identity = unix_identity(root->device, root->inode);
        state.ResumeTiming();
        auto unpacked = projects::unpack_template(f.zip, target, identity, false, kRequest);
        if (!unpacked) state.SkipWithError(unpacked.error().c_str());
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UnpackTemplate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same zip with nothing but libarchive's reader and plain writes.
bool bare_extract(const fs::path& zip, const fs::path& target) {
    archive* reader = archive_read_new();
    archive_read_support_format_zip_seekable(reader);
    if (archive_read_open_filename(reader, zip.c_str(), 8192) != ARCHIVE_OK) return false;
    std::string buffer(1 << 20, '\0');
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        const fs::path path = target / archive_entry_pathname(entry);
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        while (true) {
            la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
            if (n <= 0) break;
            if (::write(fd, buffer.data(), static_cast<std::size_t>(n)) != n) return false;
        }
        ::close(fd);
    }
    archive_read_free(reader);
    return true;
}

void BM_BareExtraction(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path target = f.fresh_target();
        fs::create_directory(target);
        state.ResumeTiming();
        if (!bare_extract(f.zip, target)) state.SkipWithError("bare extraction failed");
        state.PauseTiming();
        fs::remove_all(target);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareExtraction)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
