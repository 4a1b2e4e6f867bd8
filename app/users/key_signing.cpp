/*
 * Carries out the signing of another user's key: checks on the target, confirmation, the engine's
 * signature, a record for the caller and a new trust calculation. KeySigning works straight on the
 * caller's user list and array, while OnDemandSigning signs in a working copy and keeps its
 * records until Ok hands them over with the edited share list. Trust level 1 marks an untrusted
 * user; it decides which members are listed, which may be removed and when OK is open.
 */
#include "app/users/key_signing.h"

#include <QMessageBox>
#include <QString>
#include <algorithm>

#include "app/records/office_options.h"
#include "app/users/users_dialogs.h"
#include "app/users/users_seams.h"
#include "app/users/users_tree.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

QMessageBox::StandardButton Box(QWidget* parent, const char* text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
  return vaulder_gui::MessageBoxes().Show(parent, "Vaulder", QString::fromUtf8(text), icon,
                                          buttons);
}

bool AskYesNo(QWidget* parent, const char* text, QMessageBox::Icon icon) {
  return Box(parent, text, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

void AddOrReplaceSignature(SignatureArray& array,
                           std::unique_ptr<vaulder_user_key_signature> record) {
  // A match is replaced at its own index, so the order stays: with records for ann and ben, a
  // second one for ann leaves two, the new one first. The new record and those held are
  // dereferenced, so none may be null.
  for (auto& held : array) {
    if (held->user_name == record->user_name) {
      held = std::move(record);
      return;
    }
  }
  array.push_back(std::move(record));
}

// ---- Key signing dialog ---------------------------------------------------------------------

KeySigning::KeySigning(vaulder_user_info& users, UsersCentral& central, std::string own_user_name,
                       SignatureArray& signatures)
    : users_(users),
      central_(central),
      own_user_name_(std::move(own_user_name)),
      signatures_(signatures) {}

SignOutcome KeySigning::SignKey(vaulder_user& target, QWidget* parent) {
  if (target.get_username() == own_user_name_) {
    Box(parent, "Your own keys are automatically self-signed.", QMessageBox::Information);
    return SignOutcome::kOwnKey;
  }
  if (!target.is_enabled()) {
    Box(parent, "This user is not enabled.", QMessageBox::Warning);
    return SignOutcome::kNotEnabled;
  }
  if (!HasUsableKey(target, central_.GetOfficeOptions().KeyExpiryMonths)) {
    Box(parent, "This user does not have a key.", QMessageBox::Warning);
    return SignOutcome::kNoKey;
  }
  vaulder_user* own = users_.lookup(own_user_name_, true);
  bool transitive = false;
  if (UsersDialogSeam().SignKey(central_, *own, target, parent, transitive) != kIdOk) {
    return SignOutcome::kDeclined;
  }
  std::unique_ptr<vaulder_user_key_signature> record;
  if (!central_.Engine().sign_user_key_set(target, transitive, record) || record == nullptr) {
    return SignOutcome::kNoRecord;
  }
  AddOrReplaceSignature(signatures_, std::move(record));
  // A failed calculation does not undo the signature: the record is already in the array, so the
  // result is still kSigned and the failure only goes to the log.
  if (!central_.Engine().calculate_trust(users_)) {
    vaulder::WriteLogLine("CKeySigningDialog::OnSignKey: calculate_trust failed");
  }
  modified_ = true;
  return SignOutcome::kSigned;
}

// ---- On-demand dialog -----------------------------------------------------------------------

OnDemandSigning::OnDemandSigning(UsersCentral& central, const vaulder_user_info& users,
                                 bool allow_removal, vaulder_object_share_list& share_list,
                                 SignatureArray& signatures,
                                 std::vector<std::string>* removed_names)
    : central_(central),
      allow_removal_(allow_removal),
      share_list_(share_list),
      signatures_(signatures),
      removed_names_(removed_names),
      working_list_(share_list),
      working_users_(vaulder_user_info::make_from(users.get_users())) {
  // get_next_share moves `at` on before the name is looked up, so the continue below cannot get
  // stuck on one share; -1 ends the walk.
  for (int32_t at = working_list_.get_first_share_position(); at != -1;) {
    std::string name;
    uint32_t permission = 0;
    working_list_.get_next_share(&at, &name, &permission);
    const vaulder_user* user = working_users_->lookup(name, false);
    if (user == nullptr) {
      // The share list came from other members: a name the office's list lacks cannot be
      // shown or signed; it stays untrusted until it is removed.
      vaulder::WriteLogLine("CKeySigningOnDemandDialog::CKeySigningOnDemandDialog: unknown user " +
                            name);
      continue;
    }
    // The tree gets clones, so their trust has to be copied over after each calculation
    // (CopyTrustToUntrusted).
    if (user->get_trust_path().level == 1) untrusted_.add(user->clone());
  }
  std::vector<std::string> untrusted_names;
  // Asks the list itself, as untrusted_ lacks the unknown names skipped above. The object may only
  // be built for a share list with an untrusted member; an empty answer is fatal.
  working_list_.get_untrusted_users(*working_users_, &untrusted_names);
  if (untrusted_names.empty()) {
    VAULDER_FATAL("CKeySigningOnDemandDialog::CKeySigningOnDemandDialog");
  }
  if (removed_names_ != nullptr) removed_names_->clear();
}

void OnDemandSigning::CopyTrustToUntrusted() {
  // Goes through all shown users, not just the signed one: a signature with transitive trust can
  // change the trust of others too.
  for (const auto& shown : untrusted_.get_users()) {
    if (const vaulder_user* working = working_users_->lookup(shown->get_username(), false)) {
      shown->get_trust_path() = working->get_trust_path();
    }
  }
}

SignOutcome OnDemandSigning::SignKey(vaulder_user& target, QWidget* parent) {
  if (target.get_username() == central_.GetUserName()) {
    Box(parent, "Your own keys are automatically self-signed.", QMessageBox::Information);
    return SignOutcome::kOwnKey;
  }
  // A member without a key set would stop the sign-key confirmation, which shows the current
  // key; ask for a usable key first, as the key signing dialog does.
  if (!HasUsableKey(target, central_.GetOfficeOptions().KeyExpiryMonths)) {
    Box(parent, "This user does not have a key.", QMessageBox::Warning);
    return SignOutcome::kNoKey;
  }
  vaulder_user* own = working_users_->lookup(central_.GetUserName(), true);
  // `target` is the clone the tree shows. The confirmation gets that one, but the signature goes
  // into the working record of the same name, because calculate_trust runs over the working list.
  vaulder_user* working = working_users_->lookup(target.get_username(), true);
  bool transitive = false;
  if (UsersDialogSeam().SignKey(central_, *own, target, parent, transitive) != kIdOk) {
    return SignOutcome::kDeclined;
  }
  std::unique_ptr<vaulder_user_key_signature> record;
  if (!central_.Engine().sign_user_key_set(*working, transitive, record) || record == nullptr) {
    return SignOutcome::kNoRecord;
  }
  AddOrReplaceSignature(own_signatures_, std::move(record));
  if (!central_.Engine().calculate_trust(*working_users_)) {
    vaulder::WriteLogLine("CKeySigningOnDemandDialog::OnSignKey: calculate_trust failed");
  }
  CopyTrustToUntrusted();
  return SignOutcome::kSigned;
}

bool OnDemandSigning::OkEnabled() const {
  return working_list_.get_trust_level(*working_users_) != 1;
}

// Leaves untrusted_ as it is; the dialog uses removed_ to drop the rows again after a change of
// view. The caller's removed_names_, if given, gets the name right away, not in Ok.
void OnDemandSigning::TakeOut(const std::string& name) {
  working_list_.remove(name);
  if (removed_names_ != nullptr) removed_names_->push_back(name);
  removed_.push_back(name);
}

bool OnDemandSigning::Remove(const std::string& name, QWidget* parent) {
  if (!allow_removal_) return false;
  if (!AskYesNo(parent, "Are you sure you want to remove the selected untrusted user?",
                QMessageBox::Question)) {
    return false;
  }
  // Trust is read from the working list. A user who is unknown there, or whose level is no longer
  // 1, stays in the share list, and the result is false even after Yes.
  const vaulder_user* working = working_users_->lookup(name, false);
  if (working == nullptr || working->get_trust_path().level != 1) return false;
  TakeOut(name);
  return true;
}

std::vector<std::string> OnDemandSigning::RemoveAll(QWidget* parent) {
  if (!allow_removal_) return {};
  if (!AskYesNo(parent, "Are you sure you want to remove untrusted users?",
                QMessageBox::Question)) {
    return {};
  }
  // The names are gathered before the first TakeOut, since that changes the list they come from.
  std::vector<std::string> names;
  working_list_.get_untrusted_users(*working_users_, &names);
  for (const std::string& name : names) TakeOut(name);
  return names;
}

bool OnDemandSigning::Ignore(QWidget* parent) {
  return AskYesNo(parent, "Are you sure you want to share with untrusted users?",
                  QMessageBox::Warning);
}

void OnDemandSigning::Ok() {
  // Moving leaves null pointers behind, so the array is cleared afterwards; a second Ok then adds
  // no signatures.
  for (auto& record : own_signatures_) signatures_.push_back(std::move(record));
  own_signatures_.clear();
  working_list_.copy_to(share_list_);
}

void OnDemandSigning::Cancel() { own_signatures_.clear(); }

}  // namespace vaulder_app
