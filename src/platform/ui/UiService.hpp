#pragma once
// What the logic asks of the user interface: message boxes, the folder picker, opening a web
// page, and running a piece of work on the user-interface thread. The program's backend is Qt
// (src/ui); tests use RecordingUi, which records what was asked and runs posted work when told to.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tr {

enum class MessageIcon { Error, Warning, Information, Question, None };

class UiService {
public:
    virtual ~UiService() = default;
    // Modal on the user-interface thread. Call only from that thread.
    virtual void messageBox(const std::string& title, const std::string& text,
                            MessageIcon icon) = 0;
    // Asks a Yes/No question; true for Yes. Call only from the user-interface thread.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
    // The system's folder picker, titled `title`: the chosen folder's path, or nothing when the
    // user cancels. Modal; call only from the user-interface thread. A service without a picker
    // answers as a cancel.
    virtual std::optional<std::string> pickFolder(const std::string& title) {
        (void)title;
        return std::nullopt;
    }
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
    // Answers with the front of `folderAnswers` (nothing, a cancel, once it is empty) and
    // records the title.
    std::optional<std::string> pickFolder(const std::string& title) override;
    void openWebPage(const std::string& url) override;
    void post(std::function<void()> work) override;

    // Runs the work posted so far, in order, on the calling thread. Returns how many ran.
    int runPosted();
    std::vector<RecordedMessage> messages() const;
    std::vector<std::string> openedPages() const;
    std::vector<std::string> pickerTitles() const;
    void clearMessages();

    bool yesNoAnswer = true;
    std::vector<std::optional<std::string>> folderAnswers; // user-interface thread only

private:
    mutable std::mutex mutex_; // protects everything below
    std::vector<RecordedMessage> messages_;
    std::vector<std::string> pages_;
    std::vector<std::string> pickerTitles_;
    std::vector<std::function<void()>> posted_;
};

} // namespace tr
