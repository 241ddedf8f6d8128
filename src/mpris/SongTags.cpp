#include "mpris/SongTags.hpp"

#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace tr {
namespace {

// Larger modules exist, but not as songs of a music library.
constexpr std::streamsize kModuleLimit = 64 << 20;

bool isModule(const std::string& path) {
    auto dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == "mod" || ext == "xm" || ext == "s3m" || ext == "it" || ext == "mtm";
}

bool isMidi(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    return in.read(magic, 4) && std::string(magic, 4) == "MThd";
}

void takeFrom(const AVDictionary* dict, SongTags& tags) {
    auto take = [dict](const char* key, std::string& out) {
        if (!out.empty())
            return;
        if (const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0); e && e->value)
            out = e->value;
    };
    take("title", tags.title);
    take("artist", tags.artist);
    take("album", tags.album);
}

SongTags ffmpegTags(const std::string& path) {
    SongTags tags;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0)
        return tags;
    takeFrom(ctx->metadata, tags);
    // Ogg keeps its comments on the stream, and only after the first packets are read.
    if (tags.title.empty() && avformat_find_stream_info(ctx, nullptr) >= 0) {
        takeFrom(ctx->metadata, tags);
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            takeFrom(ctx->streams[i]->metadata, tags);
    }
    avformat_close_input(&ctx);
    return tags;
}

SongTags moduleTags(const std::string& path) {
    SongTags tags;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamsize size = in.tellg();
    if (!in || size <= 0 || size > kModuleLimit)
        return tags;
    in.seekg(0);
    std::vector<char> bytes(static_cast<std::size_t>(size));
    if (!in.read(bytes.data(), size))
        return tags;
    try {
        openmpt::module module(bytes);
        tags.title = module.get_metadata("title");
        tags.artist = module.get_metadata("artist");
    } catch (...) {
        // A broken module has no tags to show; the player reports it when it plays.
    }
    return tags;
}

} // namespace

SongTags readSongTags(const std::string& path) {
    if (isModule(path))
        return moduleTags(path);
    if (isMidi(path))
        return {};
    return ffmpegTags(path);
}

} // namespace tr
