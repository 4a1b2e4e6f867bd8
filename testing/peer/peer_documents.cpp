// Documents a test makes in the office for its clients to upload to: a new object without
// versions, and incomplete versions of it, made with the record code's actions as the
// members' clients would make them.
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_list.h"
#include "testing/peer/peer_office.h"

namespace vaulder::test_peer {

// Makes objects and versions in the office directly, without a connection. Both methods hold the
// office's mutex, let prepare_locked() run record actions in a member's name, and hand the change
// to accept_locked(); a refusal there is a fatal error and not a result the test has to check.
// create_document() returns the id that create_version() then works on.
uint64_t office::create_document(const std::string& creator) {
  std::lock_guard<std::mutex> lock(mutex_);
  // One above the highest id in use, deleted ones included, so no id comes back: with 7 the last
  // stored and 9 the last deleted the new one is 10, and in an empty office it is 1.
  const uint64_t id = std::max(objects_.empty() ? uint64_t{0} : objects_.last_id(),
                               deleted_.empty() ? uint64_t{0} : deleted_.rbegin()->first) +
                      1;
  vaulder_object_share_list list;
  // Every user goes on the list, so each member can reach the document; a creator who is no user
  // of the office would leave it without a manager.
  for (const auto& user : users_) {
    list.set_permissions(user->get_username(), user->get_username() == creator
                                                   ? vaulder_object_share_list::kManager
                                                   : vaulder_object_share_list::kAuthor);
  }
  const std::string text = "document " + std::to_string(id);
  const int64_t share_time = last_timestamp_;
  auto change = prepare_locked(id, creator, [&](vaulder_object& o, vaulder_user& u) {
    const auto header = make_header(1, text);
    const auto metadata = make_metadata(1, text);
    vaulder_object_unique_id unique_id;
    unique_id.make(manager_, 0, make_unique_id_texts(1, text));
    if (!o.action_create(manager_, u, list, share_time, database_, 1, header.get(), metadata.get(),
                         unique_id, 7, nullptr, false)) {
      VAULDER_FATAL_TEXT("office::create_document", "the office's keys were refused");
    }
  });
  std::string refusal;
  if (!accept_locked(*change, &refusal)) {
    VAULDER_FATAL_TEXT("office::create_document", refusal.c_str());
  }
  return id;
}

void office::create_version(uint64_t id, const std::string& actor, uint32_t parent,
                            uint32_t* version_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto change = prepare_locked(id, actor, [&](vaulder_object& o, vaulder_user& u) {
    const auto metadata = make_version_metadata(1, 3);
    // The lock and the version are part of one change, so they are accepted or refused together.
    o.action_lock(manager_, u);
    o.action_create_version(manager_, u, 3, parent, metadata.get(), version_id);
  });
  std::string refusal;
  if (!accept_locked(*change, &refusal)) {
    VAULDER_FATAL_TEXT("office::create_version", refusal.c_str());
  }
  // Indexing alone makes an empty entry for the version's bytes, which uploads can then fill.
  contents_[id][*version_id];
}

}  // namespace vaulder::test_peer
