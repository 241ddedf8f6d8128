#include "engine/Chapters.hpp"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace tr::engine {

std::vector<ChapterMark> readChapterMarks(const std::string& path) {
    std::vector<ChapterMark> marks;
    AVFormatContext* fmt = nullptr;
    AVDictionary* options = nullptr;
    // Only containers that carry chapters; a file's content never reaches another protocol.
    av_dict_set(&options, "format_whitelist", "mov,matroska,ogg,mp3", 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&fmt, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return marks;
    const double offset = fmt->start_time != AV_NOPTS_VALUE
                              ? static_cast<double>(fmt->start_time) / AV_TIME_BASE
                              : 0.0;
    for (unsigned i = 0; i < fmt->nb_chapters; ++i) {
        const AVChapter* c = fmt->chapters[i];
        ChapterMark m;
        m.start = std::max(0.0, static_cast<double>(c->start) * av_q2d(c->time_base) - offset);
        if (const AVDictionaryEntry* t = av_dict_get(c->metadata, "title", nullptr, 0))
            m.title = t->value;
        marks.push_back(std::move(m));
    }
    avformat_close_input(&fmt);
    std::stable_sort(marks.begin(), marks.end(),
                     [](const ChapterMark& a, const ChapterMark& b) { return a.start < b.start; });
    return marks;
}

} // namespace tr::engine
