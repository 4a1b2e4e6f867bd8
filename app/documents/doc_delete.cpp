/*
 * Turns the delete commands into queued server actions. OnDelete, OnRestoreDeletedDocument and
 * OnEmptyDeletedFilter only choose document ids; SetHiddenStatus and DeleteDocuments look each one
 * up, ask the user and queue what is left. Both queue only after their loop over the documents is
 * done, so Cancel leaves nothing queued by that call. The group id ties the calls together:
 * OnDelete passes one id to both and posts the pump itself, while the other two commands pass 0.
 */
#include "app/documents/doc_delete.h"

#include <QMessageBox>
#include <QString>
#include <memory>
#include <string>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_group.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_targets.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_private_data.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

using Changes = VaulderDocumentPrivateDataChanges;
// IsHidden needs the private data, NameOf the header and the lock queries the lock part, so a
// lookup made with kParts serves all three.
constexpr uint32_t kParts =
    vaulder_object_info::kLock | vaulder_object_info::kHeader | vaulder_object_info::kPrivateData;

QMessageBox::StandardButton Ask(QWidget* parent, const std::string& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons) {
  return vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), icon, buttons);
}

std::string Plural(size_t count) { return count > 1 ? "s" : ""; }

// Missing private data, or data of another type, counts as not hidden. Such a document is marked
// by a plain delete and never removed by it.
bool IsHidden(vaulder_object_info& info) {
  const auto* data =
      dynamic_cast<const VaulderDocumentPrivateData*>(info.get_private_data_object().get());
  return data != nullptr && data->Hidden;
}

std::string NameOf(vaulder_object_info& info) {
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  return header != nullptr ? header->GetLeadingString() : std::string();
}

// One removal action (delete or unshare) with a progress line per document.
std::unique_ptr<Action> Removal(int32_t type, int32_t group, const std::vector<uint64_t>& ids,
                                const std::vector<std::string>& names, const char* verb,
                                const char* done) {
  // Two ids with "Deleting" and "deleted" give "Deleting 2 documents..." and "Documents deleted".
  // `names` runs parallel to `ids`, so the progress lines follow the order of the ids.
  auto action = std::make_unique<Action>();
  action->type = type;
  action->group_id = group;
  action->object_type = kDocumentObjectType;
  action->object_ids = ids;
  action->progress_text = std::string(verb) + " " + std::to_string(ids.size()) + " document" +
                          Plural(ids.size()) + "...";
  for (const std::string& name : names) {
    action->progress_lines.push_back(std::string(verb) + " " + name + "...");
  }
  action->completion_text = "Document" + Plural(ids.size()) + " " + done;
  return action;
}

}  // namespace

void DocDelete::OnDelete(bool shift) {
  vaulder_gui::WaitCursor wait;
  std::vector<uint64_t> target;
  if (!GetTargetDocuments(parent_, filters_, list_, docs_.GetCurrentFilter(),
                          "Do you wish to delete all documents in sub-folders as well?", target)) {
    return;
  }
  std::vector<uint64_t> mark;
  std::vector<uint64_t> remove;
  for (const uint64_t id : target) {
    // With Shift the hidden mark is not even looked up, so marked and unmarked documents alike go
    // to the removal.
    if (shift) {
      remove.push_back(id);
      continue;
    }
    vaulder_object_info info;
    // A document whose private data cannot be fetched is left out without a message, and the
    // others go on.
    if (!docs_.GetObjectInfo(info, id, vaulder_object_info::kPrivateData, false)) continue;
    (IsHidden(info) ? remove : mark).push_back(id);
  }
  const int32_t group = actions_.NewActionGroupId();
  // The two calls stand in separate statements on purpose: joined by || in one expression, a
  // successful mark would skip the removal. Marking comes first, so a Cancel in the removal
  // prompts does not take back marks already queued.
  const bool marked = SetHiddenStatus(true, mark, group);
  const bool removed = DeleteDocuments(remove, group);
  if (marked || removed) actions_.PostPumpActions();
}

bool DocDelete::OnRestoreDeletedDocument() {
  const std::vector<int64_t> rows = list_.GetSelectedIds();
  // The selection may mix marked and unmarked documents, since SetHiddenStatus drops those that
  // are not hidden.
  return SetHiddenStatus(false, std::vector<uint64_t>(rows.begin(), rows.end()), 0);
}

bool DocDelete::SetHiddenStatus(bool hide, const std::vector<uint64_t>& given, int32_t group_id) {
  if (actions_.IsFrameBusy() || given.empty()) return false;
  if (!docs_.IsSessionReady(true)) return false;
  // A copy is needed because dropped documents are erased from the list as the loop runs.
  std::vector<uint64_t> ids = given;
  const COptions* options = central_.GetUserOptions();
  // Only marking asks, and only while the user's option is on. Without user options there is no
  // prompt.
  bool ask = hide && options != nullptr && options->ShowDocumentDeletionPrompt;
  bool locked_told = false;
  PrivateDataChangeList changes;
  std::vector<uint64_t> wiped;
  std::vector<std::string> files;
  CDocState& state = docs_.GetStateObject();
  // Walking from the end lets erase(i) shift only entries already visited. Each change is inserted
  // at the front, so changes[k] still belongs to ids[k]: for {1, 2}, 2 is handled first and its
  // change ends up behind that of 1.
  for (size_t i = ids.size(); i-- > 0;) {
    const uint64_t id = ids[i];
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kParts, false)) {
      Ask(parent_, "One of the documents you have selected no longer exists.", QMessageBox::Warning,
          QMessageBox::Ok);
      // One missing document ends the whole call. No file has been wiped and nothing queued at
      // this point.
      return false;
    }
    // A document already in the wanted state needs no change. Restoring an unmarked one compares
    // false with false and drops it.
    bool drop = IsHidden(info) == hide;
    if (!drop && hide && info.get_is_locked_locally()) {
      drop = true;
      // The warning appears once per call. Ok drops this document and lets the rest go on, later
      // locked ones are dropped quietly, and Cancel ends the call.
      if (!locked_told) {
        locked_told = true;
        if (Ask(parent_, "You cannot mark documents for deletion which you have locked.",
                QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
          return false;
        }
      }
    } else if (!drop && ask) {
      COptions changed = options != nullptr ? *options : COptions();
      MarkHiddenDocConfirmDialog dialog(parent_, NameOf(info), ids.size() > 1, &changed);
      const int answer = host_.RunPrompt(dialog);
      // Changed options are stored before the answer is looked at, so they are kept even if the
      // user then chooses No or Cancel.
      if (dialog.OptionsChanged()) host_.UpdateUserOptions(changed);
      if (answer == kPromptYesToAll) {
        ask = false;
      } else if (answer == kPromptNo) {
        drop = true;
      } else if (answer == kPromptCancel || answer == -2) {
        return false;
      } else if (answer != kPromptOk) {
        VAULDER_FATAL("CDocInterface::SetHiddenStatus");
      }
    }
    if (drop) {
      ids.erase(ids.begin() + static_cast<long>(i));
      continue;
    }
    std::string file;
    // Work files are only collected here and wiped after the loop, so a Cancel on a later document
    // leaves the files of earlier ones in place.
    if (state.GetWorkFilename(id, file)) {
      wiped.push_back(id);
      files.push_back(file);
    }
    auto change = std::make_unique<Changes>();
    change->Mask = Changes::kHidden;
    change->Hidden = hide;
    changes.insert(changes.begin(), std::move(change));
  }
  if (ids.empty()) return false;
  if (!wiped.empty()) {
    files_.SecureDeleteFiles(files, false);
    state.RemoveWorks(wiped);
    docs_.RefreshDocuments(wiped, false);
  }
  // Documents and changes are matched by position, so lists of unequal length would put a change
  // on the wrong document.
  if (changes.size() != ids.size()) VAULDER_FATAL("CDocInterface::SetHiddenStatus");
  DocActionGroup group(actions_, group_id);
  const size_t count = ids.size();
  auto action = std::make_unique<Action>();
  action->InitSetPrivateData(group.id(), kDocumentObjectType, ids, std::move(changes));
  if (hide) {
    action->progress_text =
        "Marking " + std::to_string(count) + " document" + Plural(count) + " for delete...";
    action->completion_text = "Mark-for-delete complete";
  } else {
    action->progress_text =
        "Restoring " + std::to_string(count) + " deleted document" + Plural(count) + "...";
    action->completion_text = "Restore complete";
  }
  return group.Finish(actions_.EnqueueAction(std::move(action), true));
}

bool DocDelete::DeleteDocuments(const std::vector<uint64_t>& ids, int32_t group_id) {
  if (actions_.IsFrameBusy() || ids.empty()) return false;
  // Unsharing needs the document unlocked by others; deleting for everyone does not.
  for (const uint64_t id : ids) {
    bool may_delete = false;
    if (!objects_.current_user_may_delete_object(id, may_delete) || may_delete) continue;
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, vaulder_object_info::kLock, false)) continue;
    if (info.get_is_locked_remotely()) {
      Ask(parent_,
          ids.size() == 1 ? "This document is locked by another user and so cannot be unshared "
                            "at this time."
                          : "One or more of these documents is locked by another user and so "
                            "cannot be unshared at this time.",
          QMessageBox::Warning, QMessageBox::Ok);
      return false;
    }
  }
  DocActionGroup group(actions_, group_id);
  const bool several = ids.size() > 1;
  // Yes to All is remembered per kind, because deleting for everyone and unsharing are different
  // decisions.
  bool all_deletes = false;
  bool all_unshares = false;
  std::vector<uint64_t> deletes;
  std::vector<uint64_t> unshares;
  std::vector<std::string> delete_names;
  std::vector<std::string> unshare_names;
  // With {1, 2, 3} where only 2 must be unshared, 3 is asked first. Yes to All there covers 1 but
  // not 2, which is still asked, and `deletes` ends up as {3, 1}.
  for (size_t i = ids.size(); i-- > 0;) {
    const uint64_t id = ids[i];
    bool may_delete = false;
    if (!objects_.current_user_may_delete_object(id, may_delete)) continue;
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, vaulder_object_info::kHeader, false)) continue;
    bool& all = may_delete ? all_deletes : all_unshares;
    const std::string name = NameOf(info);
    if (!all) {
      DeleteConfirmDialog dialog(parent_, name, several, !may_delete);
      const int answer = host_.RunPrompt(dialog);
      if (answer == kPromptYesToAll) {
        all = true;
      } else if (answer == kPromptNo) {
        continue;
      } else if (answer == kPromptCancel || answer == -2) {
        // Documents already confirmed in this loop are given up too, since they have only been
        // collected so far.
        return false;
      } else if (answer != kPromptOk) {
        VAULDER_FATAL("CDocInterface::DeleteDocuments");
      }
    }
    (may_delete ? deletes : unshares).push_back(id);
    (may_delete ? delete_names : unshare_names).push_back(name);
  }
  if (deletes.empty() && unshares.empty()) return false;
  // Each kind becomes an action of its own, deletes first, and both carry the same group id.
  if (!deletes.empty()) {
    static_cast<void>(actions_.EnqueueAction(
        Removal(kActionDeleteObjects, group.id(), deletes, delete_names, "Deleting", "deleted"),
        true));
  }
  if (!unshares.empty()) {
    static_cast<void>(actions_.EnqueueAction(Removal(kActionUnshareObjects, group.id(), unshares,
                                                     unshare_names, "Unsharing", "unshared"),
                                             true));
  }
  return group.Finish(true);
}

void DocDelete::OnEmptyDeletedFilter() {
  if (actions_.IsFrameBusy()) return;
  vaulder_gui::WaitCursor wait;
  std::vector<int64_t> members;
  filters_.GetObjIDsInFilter(kFilterDeletedDocuments, members, false);
  std::vector<uint64_t> kept(members.begin(), members.end());
  for (size_t i = kept.size(); i-- > 0;) {
    const uint64_t id = kept[i];
    vaulder_object_info info;
    bool may_delete = false;
    // The order of the conditions matters: the lookup fills `info` and the permission call sets
    // `may_delete` before they are read. A remotely locked document that could only be unshared is
    // left out here, because DeleteDocuments would refuse the entire list because of it.
    const bool keep = docs_.GetObjectInfo(info, id, kParts, false) &&
                      objects_.current_user_may_delete_object(id, may_delete) && IsHidden(info) &&
                      (may_delete || !info.get_is_locked_remotely());
    if (!keep) kept.erase(kept.begin() + static_cast<long>(i));
  }
  if (kept.empty()) {
    Ask(parent_, "There are no documents that can be permanently destroyed at this time.",
        QMessageBox::Information, QMessageBox::Ok);
    return;
  }
  static_cast<void>(DeleteDocuments(kept, 0));
}

}  // namespace vaulder_app
