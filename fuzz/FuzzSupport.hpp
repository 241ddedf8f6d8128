#pragma once
// What the fuzz targets share: the player's diagnostics silenced once, a scratch folder that
// lives as long as the process, and a check that turns a broken promise into a crash the fuzzer
// reports.

#include "common/Log.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

namespace tr::fuzz {

inline void quietDiagnostics() {
    static const bool once = [] {
        setLogSink([](bool, std::string_view) {});
        return true;
    }();
    (void)once;
}

// A folder of this process's own, made on first use and removed at exit.
inline const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("tr-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("tr-fuzz-" + std::to_string(::getpid())),
                                        ignored);
        });
        return path;
    }();
    return folder;
}

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, what);
    std::abort();
}

} // namespace tr::fuzz

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::tr::fuzz::fail(#condition, __FILE__, __LINE__);                                      \
    } while (0)
