// Key signing without widgets: what the key signing dialog and the on-demand dialog decide
// when the user signs a key, removes an untrusted member, ignores the risk, confirms or
// cancels. Signatures are made at once in the dialog's user records (so trust is recalculated
// and shown immediately) and collected as vaulder_user_key_signature records, one per signed
// user name, for the caller to send as one action of type 5.
//
// Message boxes go through vaulder_gui's MessageBoxSeam, the sign-key confirmation through
// UsersDialogSeam. GUI thread only.
#ifndef APP_USERS_KEY_SIGNING_H
#define APP_USERS_KEY_SIGNING_H

#include <memory>
#include <string>
#include <vector>

#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"

class QWidget;

namespace vaulder_app {

class UsersCentral;

using SignatureArray = std::vector<std::unique_ptr<vaulder_user_key_signature>>;

// Puts `record` in the place of the array's record for the same signed user name (which is
// deleted), or appends it.
void AddOrReplaceSignature(SignatureArray& array,
                           std::unique_ptr<vaulder_user_key_signature> record);

enum class SignOutcome {
  kOwnKey,      // "Your own keys are automatically self-signed."
  kNotEnabled,  // "This user is not enabled."
  kNoKey,       // "This user does not have a key."
  kDeclined,    // the sign-key confirmation answered No (or was closed)
  kNoRecord,    // the engine client made no signature (no open session)
  kSigned,
};

// The key signing dialog's logic over the caller's user list (signed in place).
class KeySigning {
 public:
  KeySigning(vaulder_user_info& users, UsersCentral& central, std::string own_user_name,
             SignatureArray& signatures);

  // Sign Key for `target`, a record of the user list. On kSigned the trust of the whole list
  // has been recalculated; the dialog refreshes its nodes.
  SignOutcome SignKey(vaulder_user& target, QWidget* parent);
  // Set by the first signature.
  bool modified() const { return modified_; }

 private:
  vaulder_user_info& users_;
  UsersCentral& central_;
  std::string own_user_name_;
  SignatureArray& signatures_;
  bool modified_ = false;
};

// The on-demand dialog's logic: working copies of the share list and the user list, the
// untrusted members (copies kept in step with the working list's trust) that its tree shows,
// and its own signatures until OK.
class OnDemandSigning {
 public:
  // `share_list`, `signatures` and `removed_names` (may be none) are the caller's, changed
  // only by Ok.
  OnDemandSigning(UsersCentral& central, const vaulder_user_info& users, bool allow_removal,
                  vaulder_object_share_list& share_list, SignatureArray& signatures,
                  std::vector<std::string>* removed_names);

  // The list the tree shows: the untrusted members.
  vaulder_user_info& untrusted() { return untrusted_; }
  const vaulder_user_info& working_users() const { return *working_users_; }
  const vaulder_object_share_list& working_list() const { return working_list_; }
  const SignatureArray& own_signatures() const { return own_signatures_; }
  const std::vector<std::string>& removed() const { return removed_; }
  bool allow_removal() const { return allow_removal_; }

  // Sign Key for `target`, a record of untrusted(). kSigned recalculates the working trust and
  // copies it into untrusted().
  SignOutcome SignKey(vaulder_user& target, QWidget* parent);
  // Whether OK may be pressed: no member of the working list is untrusted any more.
  bool OkEnabled() const;
  // "&Remove" for `name` after the question; true when removed (the dialog drops its node).
  bool Remove(const std::string& name, QWidget* parent);
  // "Remove &All" after the question: the removed names in the order they went, or none.
  std::vector<std::string> RemoveAll(QWidget* parent);
  // "&Ignore": true when the user answered Yes (the dialog then acts as OK).
  bool Ignore(QWidget* parent);
  // OK: the own signatures go to the caller's array, the working list into the caller's.
  void Ok();
  // Cancel: the own signatures are deleted; the caller's lists stay as they were.
  void Cancel();

 private:
  void TakeOut(const std::string& name);
  void CopyTrustToUntrusted();

  UsersCentral& central_;
  bool allow_removal_;
  vaulder_object_share_list& share_list_;
  SignatureArray& signatures_;
  std::vector<std::string>* removed_names_;
  vaulder_object_share_list working_list_;
  std::unique_ptr<vaulder_user_info> working_users_;
  vaulder_user_info untrusted_;
  SignatureArray own_signatures_;
  std::vector<std::string> removed_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_KEY_SIGNING_H
