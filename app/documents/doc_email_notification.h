// E-mail notifications of documents: "Send E&mail Notification..." by hand, the check-in's
// automatic offer, and the commands turning a document's automatic notification flag on or
// off. The flag lives in the document's header, so changing it takes the locks first: a
// document not yet locked by the user is locked in a first round whose follow-up action (53
// on, 54 off) calls `AutomaticEmailNotification` again with the was-locked flags; the second
// round changes the flag (the change releases the locks the command took) or, after No,
// unlocks exactly those. GUI thread only.
#ifndef APP_DOCUMENTS_DOC_EMAIL_NOTIFICATION_H
#define APP_DOCUMENTS_DOC_EMAIL_NOTIFICATION_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/email_notification_params.h"
#include "app/documents/doc_command_host.h"

class QWidget;

namespace vaulder_app {

class CDocInterface;
class DocumentActions;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class ObjectsPort;
class UsersKeysPort;

class DocEmailNotification {
 public:
  // None is owned; all outlive this object.
  DocEmailNotification(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
                       DocumentList& list, DocumentActions& actions, ObjectsPort& objects,
                       UsersKeysPort& users, DocCommandHost& host, QWidget* parent);

  void OnSendEmailNotification();
  void OnAutomaticEmailNotificationOn() { OnAutomatic(true); }
  void OnAutomaticEmailNotificationOff() { OnAutomatic(false); }

  // The parameters for the documents shared with others (only those flagged when asked):
  // ready, nothing shared, a document that no longer exists, or a member who cannot be read.
  enum class Built { kReady, kNoneShared, kVanished, kFailed };
  Built BuildParams(const std::vector<uint64_t>& ids, bool only_flagged,
                    EMAIL_NOTIFICATION_PARAMS& params);
  // The wizard's result: 1 sent, 0 cancelled or nothing to send, -2 closed by the registry.
  int SendEmailNotification(const std::vector<uint64_t>& ids, bool report_none_shared,
                            bool automatic, bool only_flagged);
  // Whether actions were queued. `was_locked` (in step with `ids`) comes with the follow-up of
  // the first round; null from the commands.
  bool AutomaticEmailNotification(const std::vector<uint64_t>& ids, bool on,
                                  const std::vector<bool>* was_locked);

 private:
  void OnAutomatic(bool on);
  // A member's full name and e-mail address from the engine's user record; false when the user
  // cannot be read.
  bool LookUpUser(const std::string& user_name, std::string& full_name, std::string& email);
  bool IsReadySession();
  // The steps of AutomaticEmailNotification.
  bool SelectChangeable(std::vector<uint64_t>& ids, std::vector<bool>& was_locked, bool on);
  bool QueueNotificationChange(const std::vector<uint64_t>& ids,
                               const std::vector<bool>& was_locked, bool on, bool keep_locks);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  DocumentActions& actions_;
  ObjectsPort& objects_;
  UsersKeysPort& users_;
  DocCommandHost& host_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_DOC_EMAIL_NOTIFICATION_H
