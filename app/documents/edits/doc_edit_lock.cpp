/*
 * Holds the rules shared by the document edits for taking a lock and for deciding who gives it up.
 * An edit that needs locks queues them together with its own follow-up action; when that action
 * runs, the flags it carries show which locks existed before. The keep rules read those flags
 * along with the current editing and upload state, and whatever they do not keep can go into an
 * unlock action.
 */
#include "app/documents/edits/doc_edit_lock.h"

#include <QString>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_seams.h"
#include "app/records/doc_state.h"

namespace vaulder_app {

std::string PluralS(size_t count) { return count > 1 ? "s" : ""; }

std::string DocumentCount(size_t count) {
  return std::to_string(count) + " document" + PluralS(count);
}

bool SameFolderPath(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (QString::fromStdString(a[i]).compare(QString::fromStdString(b[i]), Qt::CaseInsensitive) !=
        0) {
      return false;
    }
  }
  return true;
}

bool IsSessionOnlineOrOffline(DocumentsCentral& central) {
  const DocConnectionState state = central.GetConnectionState();
  return state == kDocOnline || state == kDocOffline;
}

bool IsOnlineForEdits(DocumentsCentral& central, SessionPort& session) {
  return central.GetConnectionState() == kDocOnline && !central.IsClosing() &&
         session.is_online_session();
}

bool KeepsLock(const bool* locked_before, bool open_for_editing) {
  // The null test must come first, since the flag is dereferenced next. A flag of false with the
  // document closed is the one case that gives the lock up.
  return locked_before == nullptr || *locked_before || open_for_editing;
}

bool KeepsListLock(CDocInterface& docs, const std::vector<bool>* lock_before, size_t index,
                   uint64_t id) {
  if (lock_before == nullptr) return true;
  // An index past the end of the flags counts as not locked before.
  const bool before = index < lock_before->size() && (*lock_before)[index];
  return before || docs.IsBeingEdited(id) || docs.GetStateObject().HasUpload(id);
}

std::vector<uint64_t> LocksTakenForEdit(CDocInterface& docs, const std::vector<uint64_t>& ids,
                                        const std::vector<bool>* lock_before) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < ids.size(); ++i) {
    // With ids {7, 8} and flags {true, false}, 7 is kept and 8 is returned, unless 8 is being
    // edited or has an upload.
    if (!KeepsListLock(docs, lock_before, i, ids[i])) out.push_back(ids[i]);
  }
  return out;
}

bool QueueLockThenEdit(DocumentActions& actions, const std::vector<uint64_t>& lock_ids,
                       const std::string& progress, const std::string& completion,
                       std::unique_ptr<Action> follow) {
  const int32_t group = actions.NewActionGroupId();
  auto lock = std::make_unique<Action>();
  lock->InitLockObjects(group, kDocumentObjectType, lock_ids);
  lock->progress_text = progress;
  lock->completion_text = completion;
  lock->continue_after_lock = true;
  follow->group_id = group;
  // The lock goes in first so that the edit's action follows it. If the lock is refused, the
  // follow-up is not tried; if the follow-up is refused, removing the group drops the lock too.
  // The pump is posted only once both are in.
  if (!actions.EnqueueAction(std::move(lock), true) ||
      !actions.EnqueueAction(std::move(follow), true)) {
    actions.RemoveGroup(group);
    return false;
  }
  actions.PostPumpActions();
  return true;
}

std::unique_ptr<Action> UnlockAction(int32_t group, const std::vector<uint64_t>& ids,
                                     const std::string& progress, const std::string& completion) {
  auto unlock = std::make_unique<Action>();
  unlock->InitUnlockObjects(group, kDocumentObjectType, ids);
  unlock->progress_text = progress;
  unlock->completion_text = completion;
  return unlock;
}

}  // namespace vaulder_app
