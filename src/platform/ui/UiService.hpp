#pragma once
// What the logic asks of the user interface: message boxes, opening a web page, and running a
// piece of work on the user-interface thread. The program's backend is Qt (src/ui); tests use
// RecordingUi, which records what was asked and runs posted work when told to.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tr {

enum class MessageIcon { Error, Warning, Information, Question };

class UiService {
public:
    virtual ~UiService() = default;
    // Modal on the user-interface thread. Call only from that thread.
    virtual void messageBox(const std::string& title, const std::string& text,
                            MessageIcon icon) = 0;
    // Asks a Yes/No question; true for Yes. Call only from the user-interface thread.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
    virtual void openWebPage(const std::string& url) = 0;
    // Runs `work` on the user-interface thread later. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
};

// Shorthand for the common case: title "Error" with the error icon.
void showError(UiService& ui, const std::string& text);

struct RecordedMessage {
    std::string title;
    std::string text;
    MessageIcon icon;
};

class RecordingUi final : public UiService {
public:
    void messageBox(const std::string& title, const std::string& text, MessageIcon icon) override;
    bool askYesNo(const std::string& title, const std::string& text) override;
    void openWebPage(const std::string& url) override;
    void post(std::function<void()> work) override;

    // Runs the work posted so far, in order, on the calling thread. Returns how many ran.
    int runPosted();
    std::vector<RecordedMessage> messages() const;
    std::vector<std::string> openedPages() const;

    bool yesNoAnswer = true;

private:
    mutable std::mutex mutex_; // protects everything below
    std::vector<RecordedMessage> messages_;
    std::vector<std::string> pages_;
    std::vector<std::function<void()>> posted_;
};

} // namespace tr
