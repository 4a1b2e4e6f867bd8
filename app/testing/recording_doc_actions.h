// Doubles of the documents area's operation seams: the action queue, recording (queued actions
// stay in `queued`, tail or head as asked, for the test to run or inspect), the receipt sender,
// recording, and the filter tree's membership as plain sets.
#ifndef APP_TESTING_RECORDING_DOC_ACTIONS_H
#define APP_TESTING_RECORDING_DOC_ACTIONS_H

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_seams.h"

namespace vaulder_app::testing {

// Stands in for the interfaces through which document operations queue work, send receipts and
// file documents under filters. The action double owns what is enqueued in one deque and runs
// nothing itself: the test takes actions from the front or inspects them in place. The receipt
// double keeps the texts of the latest receipt and the group of every one. The filter double
// answers its membership questions from one map of filter to object ids, which its add and remove
// methods change. State is public, for the test to set and read directly, and none of it is
// locked.
class RecordingDocumentActions final : public DocumentActions {
 public:
  int32_t NewActionGroupId() override { return next_group++; }
  // With `refuse` set the action is not queued, and since it was passed by value it is destroyed
  // rather than handed back to the caller.
  bool EnqueueAction(std::unique_ptr<Action> action, bool at_tail) override {
    if (refuse) return false;
    if (at_tail) {
      queued.push_back(std::move(action));
    } else {
      // Head insertions come out in reverse: A and then B put at the head are taken as B, A, ahead
      // of everything queued before them.
      queued.push_front(std::move(action));
    }
    return true;
  }
  void RemoveGroup(int32_t group_id) override {
    // Erasing destroys the matching actions, since the deque owns them. The group id is noted
    // below even when nothing matched.
    std::erase_if(queued, [&](const auto& a) { return a->group_id == group_id; });
    removed_groups.push_back(group_id);
  }
  void PostPumpActions() override { ++pumps; }
  bool IsFrameBusy() override { return busy; }

  // The oldest queued action, taken out of the queue.
  std::unique_ptr<Action> Take() {
    // Takes from the front, so an action queued at the head comes out before older ones. An empty
    // queue gives null.
    if (queued.empty()) return nullptr;
    std::unique_ptr<Action> action = std::move(queued.front());
    // The move left a null pointer in the front slot; it has to go, because RemoveGroup
    // dereferences every entry.
    queued.pop_front();
    return action;
  }

  std::deque<std::unique_ptr<Action>> queued;
  std::vector<int32_t> removed_groups;
  int32_t next_group = 1;
  int pumps = 0;
  bool busy = false;
  bool refuse = false;
};

// The message area's receipt sender, recording; it sends unless `sends` is cleared.
class RecordingDocumentReceipts final : public DocumentReceipts {
 public:
  bool SendReceipt(const std::vector<std::string>& to, const std::vector<std::string>& subject,
                   const std::vector<std::string>& body, int32_t, int32_t group) override {
    // The texts are overwritten by each call while the groups accumulate, so after two receipts
    // only the second one's texts remain. A call is recorded even when `sends` is false.
    recipients = to;
    subjects = subject;
    bodies = body;
    groups.push_back(group);
    return sends;
  }
  int32_t GetKeyExpiryMonths() override { return -1; }
  std::vector<std::string> recipients, subjects, bodies;
  std::vector<int32_t> groups;
  bool sends = true;
};

// The filter tree's membership registry as plain sets; forgotten ids are recorded.
class SetDocumentFilters final : public DocumentFilters {
 public:
  void AddObjIDtoFilter(uint32_t filter, int64_t id) override { members[filter].insert(id); }
  void AddObjIDsToFilter(uint32_t filter, const std::vector<int64_t>& ids) override {
    members[filter].insert(ids.begin(), ids.end());
  }
  void RemoveObjIDfromFilter(uint32_t filter, int64_t id) override { members[filter].erase(id); }
  void RemoveObjIDfromAllFilters(int64_t id, bool, const std::vector<uint32_t>* keep) override {
    for (auto& [filter, ids] : members) {
      // A null `keep` spares no filter. With id 9 in filters 3 and 5 and `keep` holding 5, only
      // filter 3 loses it.
      if (keep == nullptr || std::find(keep->begin(), keep->end(), filter) == keep->end()) {
        ids.erase(id);
      }
    }
    // Noted whether or not the id was in a filter, and also when a kept filter still holds it.
    forgotten.push_back(id);
  }
  void RemoveAllObjIDsfromFilter(uint32_t filter) override { members[filter].clear(); }
  void GetObjIDsInFilter(uint32_t filter, std::vector<int64_t>& ids, bool) override {
    // Replaces what the caller had in `ids`, in ascending order because the members are a
    // std::set. Asking about an unknown filter leaves an empty entry for it in `members`.
    ids.assign(members[filter].begin(), members[filter].end());
  }
  int GetNumObjIDsInFilter(uint32_t filter) override {
    return static_cast<int>(members[filter].size());
  }
  bool IsObjIDInFilter(int64_t id, uint32_t filter) override { return members[filter].count(id); }
  uint32_t GetPathID(const std::vector<std::string>& path) override {
    const auto found = path_ids.find(path);
    return found == path_ids.end() ? 0 : found->second;
  }
  uint32_t AddFolder(const std::vector<std::string>&) override { return 1100; }
  uint32_t AddPath(const std::vector<std::string>&, int64_t id) override {
    // Whatever the path, the id lands in filter 1100, the same number AddFolder returns.
    members[1100].insert(id);
    return 1100;
  }
  bool FolderExists(uint32_t) override { return true; }
  bool IsFilterAvailable(uint32_t) override { return true; }
  void UpdateObjectCounts() override {}
  void SetUnreadDocumentsBold(bool) override {}
  void SetLockedByMeIcon(bool) override {}
  void SetFilter(uint32_t) override {}
  bool HasFocus() override { return false; }
  bool HasSelection() override { return false; }
  bool IsFolderSelected() override { return false; }
  std::vector<std::vector<std::string>> GetFolderPaths() override { return {}; }
  bool GetObjIDsInFolder(const std::vector<std::string>&, std::vector<int64_t>& ids) override {
    ids.clear();
    return false;
  }

  std::map<uint32_t, std::set<int64_t>> members;
  std::vector<int64_t> forgotten;
  // The folder filters GetPathID knows (0 for every other path).
  std::map<std::vector<std::string>, uint32_t> path_ids;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_DOC_ACTIONS_H
