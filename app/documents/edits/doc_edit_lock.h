// The lock-edit-unlock sequence every document edit follows (versions, share lists,
// properties, notes, tasks, move): lock what is not yet locked here, show the page (read-only
// when the documents cannot be locked), turn its result into requests, and give up the locks
// this edit took unless they are to be kept.
//
// A first pass that has to lock queues, in one new group, the lock (its continue-after-lock
// mark set) and then the edit's own user-interface action (41 to 47), which carries the
// lock-before flags: the documents that were locked here before the edit. The action comes
// back to the edit once the lock has answered, and the edit then knows which locks it owns.
// A lock this edit took is released by the last request of its group (keep-lock flag clear)
// or, after Cancel or no change, by an unlock action; a lock held before (a checked-out
// document, a pending upload, a document open for editing) is always kept. GUI thread only.
#ifndef APP_DOCUMENTS_EDITS_DOC_EDIT_LOCK_H
#define APP_DOCUMENTS_EDITS_DOC_EDIT_LOCK_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vaulder_app {

struct Action;
class CDocInterface;
class DocumentActions;
class DocumentsCentral;
class SessionPort;

// "%d document%s": the s for a count of 2 or more.
std::string DocumentCount(size_t count);
// "s" for 2 or more, else empty.
std::string PluralS(size_t count);

// Folder paths compared element by element, ignoring case.
bool SameFolderPath(const std::vector<std::string>& a, const std::vector<std::string>& b);

// The session is online or offline (after a question: anything else ends the edit).
bool IsSessionOnlineOrOffline(DocumentsCentral& central);
// Online and the central interface has not stored its end-of-session states.
bool IsOnlineForEdits(DocumentsCentral& central, SessionPort& session);

// Whether one document's lock outlives this edit: always without a lock-before byte (the
// caller held the lock, or the page is read-only), when the byte is set, and while the
// document is open for editing.
bool KeepsLock(const bool* locked_before, bool open_for_editing);

// Whether the lock of document `index` of a list edit outlives it: without a lock-before list
// always; else when the document was locked before, is open for editing or has a pending
// upload.
bool KeepsListLock(CDocInterface& docs, const std::vector<bool>* lock_before, size_t index,
                   uint64_t id);

// The documents among `ids` whose locks this edit took and does not keep.
std::vector<uint64_t> LocksTakenForEdit(CDocInterface& docs, const std::vector<uint64_t>& ids,
                                        const std::vector<bool>* lock_before);

// The lock (action 10, continue-after-lock) of `lock_ids` and then `follow` (the edit's own
// action, its group set here) in one new group; posts the pump. True when both were queued
// (a refused one drops the group).
bool QueueLockThenEdit(DocumentActions& actions, const std::vector<uint64_t>& lock_ids,
                       const std::string& progress, const std::string& completion,
                       std::unique_ptr<Action> follow);

// An unlock action (11) of `ids` in `group`.
std::unique_ptr<Action> UnlockAction(int32_t group, const std::vector<uint64_t>& ids,
                                     const std::string& progress, const std::string& completion);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_EDITS_DOC_EDIT_LOCK_H
