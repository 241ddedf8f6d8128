#include "platform/ui/UiService.hpp"

namespace tr {

void showError(UiService& ui, const std::string& text) {
    ui.messageBox("Error", text, MessageIcon::Error);
}

void RecordingUi::messageBox(const std::string& title, const std::string& text, MessageIcon icon) {
    std::lock_guard lock(mutex_);
    messages_.push_back({title, text, icon});
}

bool RecordingUi::askYesNo(const std::string& title, const std::string& text) {
    std::lock_guard lock(mutex_);
    messages_.push_back({title, text, MessageIcon::Question});
    return yesNoAnswer;
}

std::optional<std::string> RecordingUi::pickFolder(const std::string& title) {
    {
        std::lock_guard lock(mutex_);
        pickerTitles_.push_back(title);
    }
    if (folderAnswers.empty())
        return std::nullopt;
    std::optional<std::string> answer = folderAnswers.front();
    folderAnswers.erase(folderAnswers.begin());
    return answer;
}

void RecordingUi::openWebPage(const std::string& url) {
    std::lock_guard lock(mutex_);
    pages_.push_back(url);
}

void RecordingUi::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(work));
}

int RecordingUi::runPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(mutex_);
        work.swap(posted_);
    }
    for (auto& w : work)
        w();
    return static_cast<int>(work.size());
}

std::vector<RecordedMessage> RecordingUi::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<std::string> RecordingUi::openedPages() const {
    std::lock_guard lock(mutex_);
    return pages_;
}

std::vector<std::string> RecordingUi::pickerTitles() const {
    std::lock_guard lock(mutex_);
    return pickerTitles_;
}

void RecordingUi::clearMessages() {
    std::lock_guard lock(mutex_);
    messages_.clear();
}

} // namespace tr
