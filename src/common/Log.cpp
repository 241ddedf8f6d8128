#include "common/Log.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace tr {
namespace {

std::mutex logMutex; // protects logSink and the order of lines on the two streams
LogSink logSink;

void emit(bool isError, std::string_view line) {
    std::lock_guard lock(logMutex);
    if (logSink) {
        logSink(isError, line);
        return;
    }
    std::FILE* stream = isError ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void logOut(std::string_view line) {
    emit(false, line);
}
void logErr(std::string_view line) {
    emit(true, line);
}

void setLogSink(LogSink sink) {
    std::lock_guard lock(logMutex);
    logSink = std::move(sink);
}

} // namespace tr
