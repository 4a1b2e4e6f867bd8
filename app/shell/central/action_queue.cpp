/*
 * Keeps waiting actions as owned pointers in a list, beside the one current action. Actions of one
 * job share a group id, so ids handed in later can be written into the queued members of that
 * group, or the whole group dropped. The current action sits outside the list, so neither step
 * touches it.
 */
#include "app/shell/central/action_queue.h"

#include <limits>

#include "engine/base/fatal_error.h"

namespace vaulder_app {

std::unique_ptr<Action> ActionQueue::RemoveHead() {
  if (queue_.empty()) return nullptr;
  std::unique_ptr<Action> head = std::move(queue_.front());
  queue_.pop_front();
  return head;
}

int32_t ActionQueue::NewGroupId() {
  // Signed overflow is undefined; the counter wraps by hand and skips 0.
  next_group_id_ = next_group_id_ == std::numeric_limits<int32_t>::max()
                       ? std::numeric_limits<int32_t>::min()
                       : next_group_id_ + 1;
  // After 2147483647 the counter goes on at -2147483648 and climbs; the step from -1 lands on 0
  // and becomes 1, because RemoveGroup takes 0 as no group.
  if (next_group_id_ == 0) next_group_id_ = 1;
  return next_group_id_;
}

void ActionQueue::RemoveGroup(int32_t group_id) {
  if (group_id == 0) return;
  queue_.remove_if(
      [group_id](const std::unique_ptr<Action>& a) { return a->group_id == group_id; });
}

void ActionQueue::SetCurrentAction(std::unique_ptr<Action> action) {
  if (current_ != nullptr) VAULDER_FATAL("ActionQueue::SetCurrentAction");
  current_ = std::move(action);
}

void ActionQueue::RemoveAll() {
  current_.reset();
  queue_.clear();
}

void ActionQueue::SetCreatedObjectIds(const std::vector<uint64_t>& object_ids, int32_t group_id) {
  for (const auto& action : queue_) {
    if (action->group_id == group_id && action->takes_created_ids &&
        action->type != kActionCreateObjects) {
      action->object_ids = object_ids;
    }
  }
}

void ActionQueue::SetCreatedVersionId(int32_t group_id, uint64_t object_id, uint32_t version_id) {
  for (const auto& action : queue_) {
    // The size test comes first, so an empty id list is never indexed.
    if (action->group_id == group_id && action->object_ids.size() == 1 &&
        action->object_ids[0] == object_id && action->takes_new_version_id) {
      action->version_ids = {version_id};
    }
  }
}

}  // namespace vaulder_app
