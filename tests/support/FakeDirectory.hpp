#pragma once
// A stand-in for the radio directory on 127.0.0.1: answers the station search by name
// ("/json/stations/search?name=...") and by tag ("/json/stations/bytag/..."), the reachability
// probe of the bare address, and plain files such as playlists. Each request target answers
// with a scripted response; unscripted directory requests get "[]", other paths a 404. Every
// request is recorded in arrival order. One connection at a time, each closed after its answer.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tr::test {

struct DirectoryAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    bool stall = false; // reads the request and never answers
};
DirectoryAnswer stalledAnswer();

// A directory station object as the directory writes it.
struct FakeStation {
    FakeStation(std::string name_, std::string url_, int votes_ = 0, std::string tags_ = {})
        : name(std::move(name_)), url(std::move(url_)), votes(votes_), tags(std::move(tags_)) {}
    std::string name;
    std::string url;
    int votes = 0;
    std::string tags; // one comma-separated string
    std::string country;
    std::string state;
    int clickcount = 0;
};
std::string stationsJson(const std::vector<FakeStation>& stations);

struct RecordedRequest {
    std::string method; // "GET", "HEAD"
    std::string target; // as sent, e.g. "/json/stations/search?name=abc&limit=300"
};

class FakeDirectory {
public:
    FakeDirectory();
    ~FakeDirectory();
    FakeDirectory(const FakeDirectory&) = delete;
    FakeDirectory& operator=(const FakeDirectory&) = delete;

    // "http://127.0.0.1:port", a mirror base address.
    std::string baseUrl() const;
    void answer(const std::string& target, DirectoryAnswer response);
    // Shorthands for a search term as sent (already escaped).
    void answerByName(const std::string& escapedTerm, DirectoryAnswer response);
    void answerByTag(const std::string& escapedTerm, DirectoryAnswer response);
    // Answers every directory request not scripted otherwise.
    void answerAllSearches(DirectoryAnswer response);

    std::vector<RecordedRequest> requests() const;
    // Only the directory requests ("/json/..."), targets in order.
    std::vector<std::string> searchTargets() const;

private:
    void acceptLoop();
    void serve(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_; // protects everything below
    std::map<std::string, DirectoryAnswer> answers_;
    bool haveDefault_ = false;
    DirectoryAnswer defaultSearch_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (connections are refused).
int closedPort();

} // namespace tr::test
