#pragma once
// Chapter marks of a container (.m4b, .m4a, .mka …), read from its header. Any thread.

#include <string>
#include <vector>

namespace tr::engine {

struct ChapterMark {
    double start = 0.0; // seconds from the start of the audio
    std::string title;  // the mark's "title" tag; empty when it has none
};

// The marks in time order; empty when the file has none or cannot be read.
std::vector<ChapterMark> readChapterMarks(const std::string& path);

} // namespace tr::engine
