#include "local_models/download_records.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/os_error.hpp"
#include "base/own_files.hpp"

namespace zembrook::local_models {
namespace {

namespace fs = std::filesystem;

template <class T>
RecordFile<T> read_record_file(const fs::path& file) {
    RecordFile<T> out;
    auto bytes = read_own_file(file, kRecordFileLimit);
    if (!bytes) {
        out.damaged = bytes.error();
        return out;
    }
    if (!*bytes) {
        out.absent = true;
        return out;
    }
    auto record = codec::read<T>(**bytes);
    if (!record) {
        out.damaged = record.error();
        return out;
    }
    out.record = std::move(*record);
    return out;
}

// A damaged file stays readable by hand beside the one that replaces it.
// Only a regular file is moved: a link or anything else at the name is left
// for the replacement to take over.
template <class T>
RecordFile<T> load_record_file(const fs::path& file) {
    RecordFile<T> out = read_record_file<T>(file);
    if (!out.damaged) return out;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return out;
    fs::path aside = file;
    aside += ".damaged";
    fs::rename(file, aside, ec);
    return out;
}

template <class T>
Status replace_record_file(const fs::path& file, const T& record) {
    if (!file.has_parent_path() || file.parent_path().empty()) return fail("local_models_record_folder_missing");
    if (auto made = create_own_folder(file.parent_path()); !made)
        return fail("local_models_record_folder:" + std::string(own_file_error_reason(made.error())));
    auto text = codec::try_write_pretty(record);
    if (!text) return fail("local_models_record_encode:" + text.error());
    if (auto written = write_own_file(file, *text); !written)
        return fail("local_models_record_write:" + std::string(own_file_error_reason(written.error())));
    return {};
}

}  // namespace

RecordFile<Record> load_downloads(const fs::path& file) { return load_record_file<Record>(file); }
RecordFile<PickedFolders> load_picked_folders(const fs::path& file) { return load_record_file<PickedFolders>(file); }
RecordFile<Settings> load_found_settings(const fs::path& file) { return load_record_file<Settings>(file); }

Status replace_downloads(const fs::path& file, const Record& record) { return replace_record_file(file, record); }
Status replace_picked_folders(const fs::path& file, const PickedFolders& record) {
    return replace_record_file(file, record);
}
Status replace_found_settings(const fs::path& file, const Settings& record) { return replace_record_file(file, record); }

RecordFile<PickedFolders> read_picked_folders(const fs::path& file) { return read_record_file<PickedFolders>(file); }

}  // namespace zembrook::local_models

// The codecs of the records download_records.hpp declares.
namespace zembrook::local_models {
ZEMBROOK_RECORD_CODEC(FailDetail);
ZEMBROOK_RECORD_CODEC(FileEntry);
ZEMBROOK_RECORD_CODEC(Download);
ZEMBROOK_RECORD_CODEC(Record);
ZEMBROOK_RECORD_CODEC(PickedFolders);
ZEMBROOK_RECORD_CODEC(Settings);
}  // namespace zembrook::local_models
