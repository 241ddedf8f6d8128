// Scanning a tree of 50,000 song files in 2,000 folders, against `find TREE -type f` on the
// same warm tree. Target: at most 1.5 times find's time.

#include "BenchSupport.hpp"
#include "library/Scan.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace tr;
using namespace tr::bench;

namespace {

void touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// 100 top folders (playlists), each with 20 sub-folders of 25 songs: 2,000 folders holding
// 50,000 files, with a mix of types and letter cases.
void buildTree(const std::string& root) {
    static const char* extensions[] = {".mp3", ".MID", ".flac", ".xm", ".it", ".m4a", ".mod"};
    int n = 0;
    for (int a = 0; a < 100; ++a) {
        std::string album = root + "/Artist " + std::to_string(a);
        for (int d = 0; d < 20; ++d) {
            std::string folder = album + "/Disc " + std::to_string(d);
            std::filesystem::create_directories(folder);
            for (int s = 0; s < 25; ++s, ++n)
                touch(folder + "/Track_" + std::to_string(s) + " of a rather long name" +
                      extensions[n % 7]);
        }
    }
}

double timeFind(const std::string& root) {
    std::string command = "find '" + root + "' -type f > /dev/null";
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "find failed\n");
    return millisecondsSince(start);
}

double timeScan(const std::string& root, std::size_t& songs) {
    FavoritesList favorites;
    auto start = Clock::now();
    Library library = scanMusicFolder(root, favorites);
    double ms = millisecondsSince(start);
    songs = 0;
    for (const Playlist& p : library)
        songs += p.songs.size();
    return ms;
}

} // namespace

int main() {
    ScratchFolder scratch("tr-scan-bench");
    buildTree(scratch.path());
    timeFind(scratch.path()); // warm the tree
    std::size_t songs = 0;
    timeScan(scratch.path(), songs);

    double find = 1e9, scan = 1e9;
    for (int i = 0; i < 7; ++i) {
        find = std::min(find, timeFind(scratch.path()));
        scan = std::min(scan, timeScan(scratch.path(), songs));
    }
    double ratio = scan / find;
    std::printf(
        "scan of %zu songs: %.1f ms; find -type f: %.1f ms; ratio %.2f (target <= 1.50) %s\n",
        songs, scan, find, ratio, ratio <= 1.5 ? "ok" : "OVER");
    return ratio <= 1.5 ? 0 : 1;
}
