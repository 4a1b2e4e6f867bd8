// EMAIL_NOTIFICATION_PARAMS: what the document and message areas hand to the e-mail
// notification wizard (app/backup/email_notification_wizard.h): the documents' names and
// folders, or the new messages' subjects, and the members who may be told. The areas fill it
// (the documents' share lists, the create wizard's share list, a message's recipients); the
// wizard reads it and keeps nothing of it.
#ifndef APP_CORE_EMAIL_NOTIFICATION_PARAMS_H
#define APP_CORE_EMAIL_NOTIFICATION_PARAMS_H

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder_app {

struct EMAIL_NOTIFICATION_PARAMS {
  static constexpr int32_t kDocuments = 1;
  static constexpr int32_t kMessages = 2;

  struct RECIP {
    std::string user_name;
    std::string full_name;
    std::string email_address;
    // The member is on the share list of every object concerned: naming the objects to him
    // tells him nothing he may not know.
    bool on_every_share_list = false;
  };

  // Appends one recipient.
  void AddRecipient(std::string user_name, std::string full_name, std::string email_address,
                    bool on_every_share_list) {
    recipients.push_back({std::move(user_name), std::move(full_name), std::move(email_address),
                          on_every_share_list});
  }

  // The documents were flagged for automatic notification (a create or check-in asks).
  bool automatic = false;
  int32_t kind = kDocuments;
  // Document names or message subjects.
  std::vector<std::string> names;
  // One logical folder path per document, in step with `names`; unused for messages.
  std::vector<std::string> folders;
  std::vector<RECIP> recipients;
};

}  // namespace vaulder_app

#endif  // APP_CORE_EMAIL_NOTIFICATION_PARAMS_H
