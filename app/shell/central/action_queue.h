// ActionQueue: the actions waiting their turn, in order, and the one current action whose
// request is outstanding. GUI thread only; no lock of its own (the end of a connection hands
// its clearing to the GUI thread).
#ifndef APP_SHELL_CENTRAL_ACTION_QUEUE_H
#define APP_SHELL_CENTRAL_ACTION_QUEUE_H

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "app/core/action.h"

namespace vaulder_app {

class ActionQueue {
 public:
  void AddTail(std::unique_ptr<Action> action) { queue_.push_back(std::move(action)); }
  void AddHead(std::unique_ptr<Action> action) { queue_.push_front(std::move(action)); }
  bool IsEmpty() const { return queue_.empty(); }
  size_t GetCount() const { return queue_.size(); }
  Action* GetHead() const { return queue_.empty() ? nullptr : queue_.front().get(); }
  std::unique_ptr<Action> RemoveHead();
  const std::list<std::unique_ptr<Action>>& Queued() const { return queue_; }

  // Adds 1 and returns the next group id; 0 is never returned, also after the wrap.
  int32_t NewGroupId();
  void SetNextGroupIdForTesting(int32_t value) { next_group_id_ = value; }

  // Deletes every queued action of the group (none for 0).
  void RemoveGroup(int32_t group_id);
  // Deletes the queued actions (not the current one) that `drop` picks; how many went.
  size_t RemoveQueuedIf(const std::function<bool(const Action&)>& drop) {
    return queue_.remove_if([&](const std::unique_ptr<Action>& a) { return drop(*a); });
  }
  Action* GetCurrentAction() const { return current_.get(); }
  // A second current action is a broken invariant.
  void SetCurrentAction(std::unique_ptr<Action> action);
  std::unique_ptr<Action> TakeCurrentAction() { return std::move(current_); }
  void DeleteCurrentAction() { current_.reset(); }
  // Deletes the current action and every queued one.
  void RemoveAll();
  // Queued actions of the group that take created ids (and are no create action themselves)
  // get a copy of the ids.
  void SetCreatedObjectIds(const std::vector<uint64_t>& object_ids, int32_t group_id);
  // Queued actions of the group working on exactly this object and taking the new version id
  // get it as their only version id.
  void SetCreatedVersionId(int32_t group_id, uint64_t object_id, uint32_t version_id);

 private:
  std::list<std::unique_ptr<Action>> queue_;
  int32_t next_group_id_ = 0;
  std::unique_ptr<Action> current_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_ACTION_QUEUE_H
