#pragma once
// What the video studio is doing right now, as other areas must respect it:
// its runs that have not finished (devlog, short, trailer, ad cut) and the
// output files it is writing (each a ".partial" file until it is finished).
// Process-wide, each set behind its own lock.

#include <filesystem>
#include <set>
#include <string>

namespace zembrook {

void video_studio_run_started(const std::string& run_id);
void video_studio_run_finished(const std::string& run_id);
void video_studio_output_opened(const std::filesystem::path& file);
void video_studio_output_closed(const std::filesystem::path& file);

// A run has not finished, or, when none is unfinished, an output file is open.
bool is_video_studio_busy();
// A copy of the open output files, taken under their lock.
std::set<std::filesystem::path> video_studio_open_outputs();

}  // namespace zembrook
