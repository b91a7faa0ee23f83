#pragma once
// A dialog service for tests and the unattended demo: it records every
// message box and answers it with the answer set (Ok unless told otherwise);
// inputs are cancelled, and file choosers too unless a file answer was
// queued (each answers one chooser, in order; every request is recorded).
//
//   sim::RecordingDialogs dialogs;
//   platform::installDialogs(&dialogs);
//   ...
//   EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error: ..."});
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace sim {

class RecordingDialogs final : public platform::Dialogs {
  public:
    platform::MessageAnswer messageBox(const platform::MessageRequest& request) override {
        std::lock_guard<std::mutex> guard(mutex_);
        boxes_.push_back(request);
        return answer_;
    }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string&,
                                        bool) override {
        return std::nullopt;
    }
    std::optional<std::string> openFileName(const platform::FileDialogRequest& request) override {
        return Choose(request);
    }
    std::optional<std::string> saveFileName(const platform::FileDialogRequest& request) override {
        return Choose(request);
    }
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }

    // The next chooser's answer: a file name, or nullopt for a cancel.
    void queueFileAnswer(std::optional<std::string> answer) {
        std::lock_guard<std::mutex> guard(mutex_);
        fileAnswers_.push_back(std::move(answer));
    }
    std::vector<platform::FileDialogRequest> fileRequests() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return fileRequests_;
    }

    void setAnswer(platform::MessageAnswer answer) {
        std::lock_guard<std::mutex> guard(mutex_);
        answer_ = answer;
    }
    std::vector<platform::MessageRequest> boxes() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return boxes_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> found;
        for (const auto& box : boxes()) {
            found.push_back(box.text);
        }
        return found;
    }

  private:
    std::optional<std::string> Choose(const platform::FileDialogRequest& request) {
        std::lock_guard<std::mutex> guard(mutex_);
        fileRequests_.push_back(request);
        if (fileAnswers_.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = std::move(fileAnswers_.front());
        fileAnswers_.pop_front();
        return answer;
    }

    mutable std::mutex mutex_;
    std::vector<platform::MessageRequest> boxes_;
    std::vector<platform::FileDialogRequest> fileRequests_;
    std::deque<std::optional<std::string>> fileAnswers_;
    platform::MessageAnswer answer_ = platform::MessageAnswer::Ok;
};

}  // namespace sim
