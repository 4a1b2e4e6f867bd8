/*
 * Turns read marks, flags and receipts into changes of the documents' private data. Marking,
 * flagging and sending receipts read the summaries, build one change record per affected document
 * and queue one action whose ids and changes pair up by position; they write no private data
 * themselves. ApplyPrivateDataChanges takes such an action, reads the private data again and
 * merges each change into it, so the result builds on the data as it stands then and not as it was
 * at queueing.
 */
#include "app/documents/doc_private_data.h"

#include <ctime>
#include <memory>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/records/document.h"
#include "app/records/document_private_data.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "engine/records/user.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr uint32_t kPartsPrivateData = vaulder_object_info::kPrivateData;
// One summary read has to serve all four tests of MarkAsRead: version, notes, tasks and share
// list.
constexpr uint32_t kPartsReadMark = kPartsRow | vaulder_object_info::kShareList;

// The reference points into `info` and is valid only while `info` keeps its object. The caller
// must have read the kPrivateData part: a missing object and one of another type are both fatal.
VaulderDocumentPrivateData& PrivateDataIn(vaulder_object_info& info, const char* operation) {
  auto* data = dynamic_cast<VaulderDocumentPrivateData*>(info.get_private_data_object().get());
  if (data == nullptr)
    VAULDER_FATAL_TEXT(operation, "vaulder_object_info::get_private_data_object");
  return *data;
}

// A summary without a document header yields a shared empty document, so callers read default
// values instead of having to test for null.
const VaulderDocument& HeaderIn(vaulder_object_info& info) {
  static const VaulderDocument kNone;
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  return header != nullptr ? *header : kNone;
}

// The callers pass at least 1: a count of 1 gives "Marking 1 document as read...", a count of 3
// "Marking 3 documents as read...".
std::string CountText(const char* pattern_before, size_t count, const char* pattern_after) {
  return pattern_before + std::to_string(count) + " document" + (count > 1 ? "s" : "") +
         pattern_after;
}

void ShowVanished(QWidget* parent) {
  vaulder_gui::MessageBoxes().Show(
      parent, QStringLiteral("Vaulder"),
      QStringLiteral("One of the documents you have selected no longer exists."),
      QMessageBox::Warning, QMessageBox::Ok);
}

// The members as the receipt test looks them up: a member the local database does not hold
// counts as none.
class PortUsers final : public DocumentUserSource {
 public:
  explicit PortUsers(UsersKeysPort& engine) : engine_(engine) {}
  // The result is true even when the lookup fails; `out` is then null, so the user of this source
  // has to test the pointer and not the result.
  bool GetUser(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override {
    if (!engine_.get_user(user_name, out)) out.reset();
    return true;
  }

 private:
  UsersKeysPort& engine_;
};

}  // namespace

// Leaves the merged entries on the action and returns false when there are none, as when every
// document has vanished.
bool DocPrivateData::ApplyPrivateDataChanges(Action& action) {
  // The action shares this list from the start, so the entries added below show up in it without a
  // second assignment.
  auto merged = std::make_shared<std::vector<vaulder_client_object_private_data_entry>>();
  action.merged_private_data = merged;
  // The shorter list sets the limit, so neither is read past its end.
  const size_t count = std::min(action.private_data_changes.size(), action.object_ids.size());
  // Runs from the back because a vanished id is erased on the way, which moves only entries
  // already handled. With ids {7, 8, 9} and 8 gone, 9 is merged, 8 is erased, and 7 still meets
  // its own change at index 0.
  for (size_t index = count; index-- > 0;) {
    const uint64_t id = action.object_ids[index];
    vaulder_object_info info;
    if (!docs_.GetObjectInfo(info, id, kPartsPrivateData, true)) {
      // Gone meanwhile: its id leaves the action, its change record stays where it is.
      action.object_ids.erase(action.object_ids.begin() + static_cast<std::ptrdiff_t>(index));
      continue;
    }
    VaulderDocumentPrivateData& data =
        PrivateDataIn(info, "CDocInterface::ApplyPrivateDataChanges");
    const auto* change =
        dynamic_cast<VaulderDocumentPrivateDataChanges*>(action.private_data_changes[index].get());
    if (change == nullptr) {
      VAULDER_FATAL_TEXT("CDocInterface::ApplyPrivateDataChanges", "not a document change");
    }
    // A result other than 0 is fatal, so a change that was only partly applied is never added to
    // the merged list.
    if (change->ApplyTo(data) != 0) {
      VAULDER_FATAL_TEXT("CDocInterface::ApplyPrivateDataChanges", "not all change states handled");
    }
    vaulder_client_object_private_data_entry entry;
    entry.object_id = id;
    // `data` refers to this same object, already changed in place; moving it out empties the
    // summary's holder, so the summary must not be asked for it again.
    entry.object = std::move(info.get_private_data_object());
    // Inserting at the front undoes the backward walk: the entries end up in the order of the ids.
    merged->insert(merged->begin(), std::move(entry));
  }
  return !merged->empty();
}

// `selector` says which kinds of news to mark, and each kind is recorded only where the document
// really has it unseen. Returns true only when an action was queued; false also covers the case
// that nothing was unread.
bool DocPrivateData::MarkAsRead(QWidget* parent, const std::vector<uint64_t>& ids, int32_t selector,
                                int32_t group_id) {
  if (actions_.IsFrameBusy() || ids.empty()) return false;
  vaulder_gui::WaitCursor wait;
  const std::string user = docs_.GetCurrentUserName();
  PrivateDataChangeList changes;
  std::vector<uint64_t> marked;
  // Walks backward and inserts at the front, so `marked` and `changes` keep the caller's order.
  for (size_t index = ids.size(); index-- > 0;) {
    const uint64_t id = ids[index];
    vaulder_object_info info;
    // One vanished document ends the whole call. Nothing has been queued by then, so no document
    // is left marked on its own.
    if (!docs_.GetObjectInfo(info, id, kPartsReadMark, false)) {
      ShowVanished(parent);
      return false;
    }
    const VaulderDocumentPrivateData& data = PrivateDataIn(info, "CDocInterface::MarkAsRead");
    const VaulderDocument& header = HeaderIn(info);
    auto change = std::make_unique<VaulderDocumentPrivateDataChanges>();
    using C = VaulderDocumentPrivateDataChanges;
    const auto share_list_timestamp = static_cast<int32_t>(info.get_share_list_timestamp());
    const auto last_version = static_cast<int32_t>(info.get_last_complete_version_id());
    // The last complete version is the one tested and recorded. The share list's timestamp travels
    // under the same mask bit, apart from the share list's own mark further down.
    if ((selector & kReadVersion) != 0 &&
        data.IsVersionUnread(user, last_version,
                             info.get_last_complete_version_create_username())) {
      change->Mask |= C::kReadVersion;
      change->ReadVersionId = last_version;
      change->ShareListTimestamp = share_list_timestamp;
    }
    // What is stored is the header's current counter, not a yes or no: with a NoteChangeCounter of
    // 5 the user has seen the notes up to 5. The tasks below work the same way.
    if ((selector & kReadNotes) != 0 && header.HasUnseenNotes(data, user)) {
      change->Mask |= C::kNotesSeen;
      change->NotesSeenCounter = header.NoteChangeCounter;
    }
    if ((selector & kReadTasks) != 0 && header.HasUnseenTasks(data, user)) {
      change->Mask |= C::kTasksSeen;
      change->TasksSeenCounter = header.TaskChangeCounter;
    }
    if ((selector & kReadShareList) != 0 && data.IsShareListUnseen(info, user)) {
      change->Mask |= C::kShareListSeen;
      change->ShareListSeenTimestamp = share_list_timestamp;
    }
    // A document with nothing to mark adds neither an id nor a change, which keeps the two lists
    // in step.
    if (change->Mask == 0) continue;
    changes.insert(changes.begin(), std::move(change));
    marked.insert(marked.begin(), id);
  }
  // ApplyPrivateDataChanges pairs ids and changes by index, so lists of different lengths would
  // put a mark on the wrong document.
  if (changes.size() != marked.size()) VAULDER_FATAL("CDocInterface::MarkAsRead");
  if (marked.empty()) return false;
  auto action = std::make_unique<Action>();
  const size_t count = marked.size();
  action->InitSetPrivateData(group_id, kDocumentObjectType, marked, std::move(changes));
  action->progress_text = CountText("Marking ", count, " as read...");
  action->completion_text = "Mark-as-read complete";
  if (!actions_.EnqueueAction(std::move(action), true)) return false;
  // The pump is posted here only for group 0; for a group of the caller's the action is just
  // queued.
  if (group_id == 0) actions_.PostPumpActions();
  return true;
}

// Only chooses the ids; MarkAsRead does the work, and documents with nothing unseen drop out
// there.
bool DocPrivateData::MarkAsReadAll(QWidget* parent, DocumentFilters& filters,
                                   const std::vector<uint64_t>& rows, int32_t group_id) {
  MarkAllReadDialog dialog(parent);
  const int answer = dialog.RunModal();
  std::vector<uint64_t> ids;
  // A dialog that was closed from outside counts as a cancel.
  if (answer == kPromptCancel || answer == vaulder_gui::kPopupKilled) return false;
  if (answer == kPromptAllDocuments) {
    std::vector<int64_t> unread;
    filters.GetObjIDsInFilter(kFilterTrulyUnreadDocuments, unread, false);
    // The filter hands out signed ids while the rest of this code uses unsigned ones, hence the
    // copy by range.
    ids.assign(unread.begin(), unread.end());
  } else if (answer == kPromptCurrentFolder) {
    // The rows the list shows, in their order: not the folder's descendants.
    ids = rows;
  } else {
    VAULDER_FATAL("CDocInterface::MarkAsReadAll");
  }
  if (ids.empty()) return false;
  return MarkAsRead(parent, ids, kReadAll, group_id);
}

// Works in two passes: the first finds the flag and note the documents share, to preset the
// dialog, and the second gives every document the same new flag and note.
bool DocPrivateData::FlagDocuments(QWidget* parent, const std::vector<uint64_t>& ids,
                                   int32_t group_id) {
  if (actions_.IsFrameBusy() || ids.empty()) return false;
  int32_t flag = 0;
  std::string note;
  bool identical = true;
  {
    // The block ends the wait cursor before the dialog below opens.
    vaulder_gui::WaitCursor wait;
    for (size_t i = 0; i < ids.size(); ++i) {
      vaulder_object_info info;
      if (!docs_.GetObjectInfo(info, ids[i], kPartsPrivateData, false)) {
        ShowVanished(parent);
        return false;
      }
      const VaulderDocumentPrivateData& data = PrivateDataIn(info, "CDocInterface::FlagDocuments");
      if (i == 0) {
        flag = data.FlagValue;
        // The first difference settles it: flags 2, 2, 3 end as flag 0 with an empty note, and
        // `identical` stays false. The loop still runs on, so a vanished document later in the
        // list is noticed too.
        note = data.FlagNote;
      } else if (identical && (data.FlagValue != flag || data.FlagNote != note)) {
        identical = false;
        flag = 0;
        note.clear();
      }
    }
  }
  const bool read_only = !docs_.IsSessionReady(true);
  // Flag 0 stands both for no flag and for differing data. Two documents with flag 2 but different
  // notes therefore get this message as well when the session is not ready.
  if (read_only && flag == 0) {
    vaulder_gui::MessageBoxes().Show(
        parent, QStringLiteral("Vaulder"),
        QStringLiteral(
            "The flag data for the documents you have selected cannot be displayed.\n\nThis is "
            "because either:\n  a) you have selected a document with no flag set; or\n  b) you "
            "have selected multiple documents with non-identical flag data.\n\nBecause you are "
            "currently not online, you can only view the flag data in read-only mode.\n\nSelect "
            "a single document which is already flagged,\nor select multiple documents with "
            "identical flag data,\nor go online, and try again.\n"),
        QMessageBox::Information, QMessageBox::Ok);
    return false;
  }
  DocumentFlagDialog dialog(parent, flag, note, !identical, read_only);
  const int answer = dialog.RunModal();
  if (answer == kPromptCancel || answer == vaulder_gui::kPopupKilled) return false;
  using C = VaulderDocumentPrivateDataChanges;
  // Clearing uses these defaults: it is the same kind of change as setting, with flag 0 and an
  // empty note, and it overwrites the old note.
  int32_t value = 0;
  std::string text;
  if (answer == kPromptSetFlag) {
    value = dialog.GetFlag();
    text = dialog.GetNote();
  } else if (answer != kPromptClearFlag) {
    VAULDER_FATAL("CDocInterface::FlagDocuments");
  }
  // A group made here is also pumped here. The id is taken only after the dialog, so a cancel uses
  // none up.
  const bool own_group = group_id == 0;
  if (own_group) group_id = actions_.NewActionGroupId();
  PrivateDataChangeList changes;
  // One record per id, in the order of `ids`, since the action pairs them by position.
  for (size_t i = 0; i < ids.size(); ++i) {
    auto change = std::make_unique<C>();
    change->Mask = C::kFlag;
    change->FlagValue = value;
    change->FlagNote = text;
    changes.push_back(std::move(change));
  }
  auto action = std::make_unique<Action>();
  action->InitSetPrivateData(group_id, kDocumentObjectType, ids, std::move(changes));
  action->progress_text = CountText("Updating flag for ", ids.size(), "...");
  action->completion_text = "Flag update complete";
  if (!actions_.EnqueueAction(std::move(action), true)) return false;
  if (own_group) actions_.PostPumpActions();
  return true;
}

// Finds the versions that still owe a receipt, sends one message for each, and queues the record
// of what was sent. `viewed[i]` is the version the user saw of document `ids[i]`, so both lists
// must have the same length.
bool DocPrivateData::SendReceipts(QWidget* parent, DocumentReceipts& receipts,
                                  const std::vector<uint64_t>& ids,
                                  const std::vector<int32_t>& viewed, bool ask, int32_t key_signing,
                                  int32_t group_id) {
  if (!docs_.IsSessionReady(true) || actions_.IsFrameBusy()) return false;
  if (ids.size() != viewed.size()) VAULDER_FATAL("CDocInterface::SendReceipts");
  if (ids.empty()) return false;
  vaulder_gui::WaitCursor wait;
  using C = VaulderDocumentPrivateDataChanges;
  const std::string user = docs_.GetCurrentUserName();
  PortUsers users(users_);
  // Holds its own copies of name and folder, because the summary they come from is gone after each
  // turn of the loop.
  struct Owed {
    uint64_t id;
    int32_t viewed;
    std::string name, folder;
    std::vector<int32_t> versions;
    std::vector<std::string> creators;
  };
  std::vector<Owed> owed;
  for (size_t i = 0; i < ids.size(); ++i) {
    vaulder_object_info info;
    // Read quietly: a vanished document is passed over and the others still get their receipts,
    // unlike in MarkAsRead.
    if (!docs_.GetObjectInfo(info, ids[i],
                             kPartsPrivateData | vaulder_object_info::kHeader |
                                 vaulder_object_info::kVersions |
                                 vaulder_object_info::kVersionMetadata,
                             true)) {
      continue;
    }
    const VaulderDocumentPrivateData& data = PrivateDataIn(info, "CDocInterface::SendReceipts");
    Owed entry{ids[i], viewed[i], {}, {}, {}, {}};
    // Fills the entry's versions and creators as well as answering. A yes without any version is
    // skipped too, as there would be nothing to send.
    if (!data.IsReceiptRequired(info, viewed[i], user, entry.versions, entry.creators, users,
                                receipts.GetKeyExpiryMonths()) ||
        entry.versions.empty()) {
      continue;
    }
    const VaulderDocument& header = HeaderIn(info);
    entry.name = header.GetLeadingString();
    entry.folder = header.GetPathString("\\");
    owed.push_back(std::move(entry));
  }
  if (owed.empty()) return false;
  if (ask) {
    // The wording follows the number of documents asked about, not of those owing: three ids with
    // a single one owing still get the plural text.
    const QString text =
        ids.size() == 1 ? QStringLiteral(
                              "Receipts are requested for one or more versions of this "
                              "document.\n\nDo you wish to send receipts?")
                        : QStringLiteral(
                              "Receipts are requested for one or more versions of one or more of "
                              "these documents.\n\nDo you wish to send receipts?");
    if (vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"), text,
                                         QMessageBox::Question,
                                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
      return false;
    }
  }
  const bool own_group = group_id == 0;
  // The messages and the private data action go under this one group id, so that a failure can
  // remove them together.
  if (own_group) group_id = actions_.NewActionGroupId();
  // Taken once, so all messages of this call carry the same time.
  const std::string now = vaulder_gui::LongDateTimeString(static_cast<int64_t>(std::time(nullptr)));
  std::vector<std::string> recipients, subjects, bodies;
  std::vector<uint64_t> marked;
  PrivateDataChangeList changes;
  for (const Owed& entry : owed) {
    // A document viewed at version 6 that owes receipts for 3 and 5 gives two messages but one
    // change record, holding {3, 5}. `creators[v]` is the recipient for `versions[v]`, so
    // `creators` must be at least as long as `versions`.
    for (size_t v = 0; v < entry.versions.size(); ++v) {
      recipients.push_back(entry.creators[v]);
      subjects.push_back("Document Receipt: " + entry.name);
      bodies.push_back(
          "This receipt notification has been automatically generated.\n\nThis message "
          "confirms that " +
          user + " has viewed the following document:\n\nDocument name: " + entry.name +
          "\nDocument folder: " + entry.folder +
          "\nVersion ID receipt requested: " + std::to_string(entry.versions[v]) +
          "\nVersion ID viewed: " + std::to_string(entry.viewed) +
          "\n\nThis event occured: " + now + ".\n");
    }
    auto change = std::make_unique<C>();
    change->Mask = C::kReceiptVersions;
    change->ReceiptVersions = entry.versions;
    changes.push_back(std::move(change));
    marked.push_back(entry.id);
  }
  // When sending fails the whole group is removed, even one the caller passed in, and the versions
  // are not recorded as receipted.
  if (!receipts.SendReceipt(recipients, subjects, bodies, key_signing, group_id)) {
    actions_.RemoveGroup(group_id);
    return false;
  }
  auto action = std::make_unique<Action>();
  const size_t count = marked.size();
  action->InitSetPrivateData(group_id, kDocumentObjectType, marked, std::move(changes));
  action->progress_text = CountText("Updating receipt info for ", count, "...");
  action->completion_text = "Receipt info update complete";
  // Queued after the messages; the private data notes a receipt only once SendReceipt has
  // succeeded.
  if (!actions_.EnqueueAction(std::move(action), true)) return false;
  if (own_group) actions_.PostPumpActions();
  return true;
}

}  // namespace vaulder_app
