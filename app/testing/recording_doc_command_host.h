// A double of the document commands' host: the Shift key and the lockout as the test sets
// them, document prompts answered from a script (each recorded with its texts), the check-in
// options answered as set, the chosen resume file, the options updates and the e-mail wizard's
// parameters recorded. A prompt without a scripted answer is a test failure answered Cancel.
#ifndef APP_TESTING_RECORDING_DOC_COMMAND_HOST_H
#define APP_TESTING_RECORDING_DOC_COMMAND_HOST_H

#include <gtest/gtest.h>

#include <QLabel>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/documents/doc_command_host.h"
#include "app/documents/doc_email_notification.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/records/options.h"

namespace vaulder_app::testing {

class RecordingDocCommandHost final : public DocCommandHost {
 public:
  struct Prompt {
    std::string title;
    std::vector<std::string> texts;
  };
  bool IsShiftHeld() override { return shift; }
  bool IsLockedOut() override { return locked_out; }
  int RunPrompt(CDocPromptDialog& dialog) override {
    Prompt prompt;
    prompt.title = dialog.windowTitle().toStdString();
    for (int i = 0; i < dialog.TextCount(); ++i) {
      prompt.texts.push_back(dialog.Text(i)->text().toStdString());
    }
    prompts.push_back(prompt);
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected prompt " << prompt.title;
      return kPromptCancel;
    }
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int ShowCheckInOptions(const CheckInOptionsRequest& request, CheckInOptions& answer) override {
    option_requests.push_back(request);
    if (on_options) on_options();
    answer = options;
    return options_result;
  }
  bool ChooseResumeFile(const std::string& title, const std::string& proposed,
                        std::string& chosen) override {
    chooser_titles.push_back(title + "|" + proposed);
    chosen = resume_file;
    return !resume_file.empty();
  }
  void UpdateUserOptions(const COptions& changed) override { updated.push_back(changed); }
  int SendEmailNotification(const std::vector<uint64_t>& ids, bool only_flagged) override {
    notified.push_back(ids);
    notified_only_flagged.push_back(only_flagged);
    return email_result;
  }
  int RunEmailNotificationWizard(const EMAIL_NOTIFICATION_PARAMS& params) override {
    wizards.push_back(params);
    return email_result;
  }

  bool shift = false;
  bool locked_out = false;
  std::deque<int> answers;
  std::vector<Prompt> prompts;
  CheckInOptions options;
  int options_result = 1;
  // Runs while the options dialog is "open" (another member acting meanwhile).
  std::function<void()> on_options;
  std::vector<CheckInOptionsRequest> option_requests;
  std::string resume_file;
  std::vector<std::string> chooser_titles;
  std::vector<COptions> updated;
  std::vector<std::vector<uint64_t>> notified;
  std::vector<bool> notified_only_flagged;
  std::vector<EMAIL_NOTIFICATION_PARAMS> wizards;
  int email_result = 0;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_DOC_COMMAND_HOST_H
