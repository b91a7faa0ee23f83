#pragma once
// A dialog service for tests and the unattended demo: it records every
// message box and answers it with the answer set (Ok unless told otherwise);
// inputs and file choosers are cancelled.
//
//   sim::RecordingDialogs dialogs;
//   platform::installDialogs(&dialogs);
//   ...
//   EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error: ..."});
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
    std::optional<std::string> openFileName(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileName(const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> chooseFolder(const std::string&) override { return std::nullopt; }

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
    mutable std::mutex mutex_;
    std::vector<platform::MessageRequest> boxes_;
    platform::MessageAnswer answer_ = platform::MessageAnswer::Ok;
};

}  // namespace sim
