// vaulder_database: the change records the current local user proposes to the server. Each is
// built on a clone of the stored object: the action is applied to the clone and the audits it
// added are extracted; the stored object changes only when the server's answer is merged.
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/database/database.h"

namespace {

// The lock of one object as seen by one user, worked out afresh for each decision. `own` and
// `confirmed` both imply `locked`, but neither implies the other: a lock of this user with token 5
// and time 0 is `own` and not yet `confirmed`.
struct lock_state {
  bool locked = false;
  // The current user holds the lock here: a lock this user took in another installation
  // holds no token here and counts as another holder's (it is overridden, not released).
  bool own = false;
  bool confirmed = false;  // the server has stamped the Lock audit
};

// Works on the stored object and on a clone alike, so the rule in make_change and the choices
// inside the actions rest on the same test. An unlocked object gives all three flags false.
lock_state read_lock_state(const vaulder_object& object, const std::string& user_name) {
  lock_state state;
  std::string holder;
  int64_t time = 0;
  uint64_t token = 0;
  state.locked = object.get_lock_info(&holder, &time, &token);
  // The name alone is not enough: a matching holder with token 0 is treated like a stranger.
  state.own = state.locked && holder == user_name && token != 0;
  state.confirmed = state.locked && time != 0;
  return state;
}

}  // namespace

// There is no stored object to clone here, so no lock rule applies and the whole created object is
// the proposal. Returns null when action_create refuses; nothing is stored by this method.
std::unique_ptr<vaulder_object> vaulder_database::make_new_object(
    vaulder_crypto_manager& manager, const vaulder_object_share_list& share_list, int64_t timestamp,
    uint32_t type, vaulder_serialized_object* header, vaulder_serialized_object* metadata,
    const vaulder_object_unique_id& unique_id, uint32_t first_version_kind,
    vaulder_serialized_object* first_version_metadata, bool lock) {
  critical_section_guard guard(&section_);
  auto object = std::make_unique<vaulder_object>();
  if (!object->action_create(manager, fetch_current_local_user(), share_list, timestamp, *this,
                             type, header, metadata, unique_id, first_version_kind,
                             first_version_metadata, lock)) {
    return nullptr;
  }
  return object;
}

// The common path of the change makers below. False with a null `change` means the object is not
// stored or the lock rule refused, and then the action has not run. True means only that the
// action ran: it returns nothing, so one that can fail must report through a captured variable, as
// make_modify_share_list_change does.
bool vaulder_database::make_change(vaulder_crypto_manager& manager, uint64_t object_id,
                                   lock_rule rule, const object_action& action, bool unlock,
                                   std::unique_ptr<vaulder_object>& change) {
  critical_section_guard guard(&section_);
  // Cleared before the first return, so a refused caller is not left holding an earlier change.
  change.reset();
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  if (!stored) return false;
  vaulder_user& user = fetch_current_local_user();
  const lock_state state = read_lock_state(*stored, user.get_username());
  const bool own_confirmed = state.own && state.confirmed;
  // Example: a lock this user holds with a token but time 0 passes kLocked and fails both
  // kOwnConfirmed and kNotForeign.
  switch (rule) {
    case lock_rule::kUnlocked:
      if (state.locked) return false;
      break;
    case lock_rule::kLocked:
      if (!state.locked) return false;
      break;
    case lock_rule::kOwnConfirmed:
      if (!own_confirmed) return false;
      break;
    // Stricter than its name: besides another holder's lock, it refuses the user's own lock until
    // that is confirmed.
    case lock_rule::kNotForeign:
      if (state.locked && !own_confirmed) return false;
      break;
  }
  std::unique_ptr<vaulder_object> clone = stored->clone();
  // Must be read before the action adds audits, as it marks where the new ones begin. If the last
  // audit is number 4, the marker is 4 and the change is made of what follows; with no audits it
  // is 0.
  const int32_t marker =
      clone->get_audits().empty() ? 0 : clone->get_audits().back()->get_audit_number();
  action(*clone, user);
  // Runs after the action, so the action still finds the lock held, and before get_change, so both
  // travel in one change.
  if (unlock) clone->action_unlock(manager, user, true);
  change = clone->get_change(user.get_username(), marker, true);
  return true;
}

// Refuses any existing lock, the user's own included.
bool vaulder_database::make_object_lock_change(vaulder_crypto_manager& manager, uint64_t object_id,
                                               std::unique_ptr<vaulder_object>& change) {
  return make_change(
      manager, object_id, lock_rule::kUnlocked,
      [&manager](vaulder_object& o, vaulder_user& u) { o.action_lock(manager, u); }, false, change);
}

bool vaulder_database::make_object_unlock_change(vaulder_crypto_manager& manager,
                                                 uint64_t object_id,
                                                 std::unique_ptr<vaulder_object>& change) {
  // Only a lock of our own that the server confirmed is released with Unlock; another
  // holder's lock, or ours before the server stamped it, is overridden.
  return make_change(
      manager, object_id, lock_rule::kLocked,
      [&manager](vaulder_object& o, vaulder_user& u) {
        // Read again from the clone because kLocked admits every holder and make_change does not
        // pass its own reading on. If alice is the holder but the token is 0, she overrides.
        const lock_state state = read_lock_state(o, u.get_username());
        if (state.own && state.confirmed) {
          o.action_unlock(manager, u, false);
        } else {
          o.action_override_lock(manager, u);
        }
      },
      false, change);
}

bool vaulder_database::make_modify_metadata_change(
    vaulder_crypto_manager& manager, uint64_t object_id, const vaulder_object_unique_id& unique_id,
    vaulder_serialized_object* header, vaulder_serialized_object* metadata, bool keep_lock,
    std::unique_ptr<vaulder_object>& change) {
  // Capturing by reference is sound because make_change runs the action before it returns and does
  // not keep it.
  return make_change(
      manager, object_id, lock_rule::kOwnConfirmed,
      [&](vaulder_object& o, vaulder_user& u) {
        o.action_modify_metadata(manager, u, unique_id, header, metadata);
      },
      !keep_lock, change);
}

bool vaulder_database::make_modify_share_list_change(vaulder_crypto_manager& manager,
                                                     uint64_t object_id,
                                                     const vaulder_object_share_list& share_list,
                                                     int64_t timestamp, bool keep_lock,
                                                     std::unique_ptr<vaulder_object>& change) {
  // Starts true so that a refusal by the lock rule, which never runs the action, is reported by
  // `made` alone.
  bool shared = true;
  const bool made = make_change(
      manager, object_id, lock_rule::kOwnConfirmed,
      [&](vaulder_object& o, vaulder_user& u) {
        shared = o.action_modify_share_list(manager, u, share_list, timestamp, *this, false);
      },
      !keep_lock, change);
  if (made && shared) return true;
  // make_change goes on to unlock and extract even when the share list was refused. Without this
  // reset the caller could receive a change that lacks the new list but still releases the lock.
  change.reset();
  return false;
}

bool vaulder_database::make_unshare_change(vaulder_crypto_manager& manager, uint64_t object_id,
                                           std::unique_ptr<vaulder_object>& change) {
  return make_change(
      manager, object_id, lock_rule::kNotForeign,
      [&manager](vaulder_object& o, vaulder_user& u) {
        // kNotForeign has let through only an unlocked object or a confirmed lock of this user, so
        // a plain unlock suffices and no override is needed. The lock is released before the user
        // leaves the share list.
        if (read_lock_state(o, u.get_username()).locked) o.action_unlock(manager, u, false);
        o.action_unshare(manager, u);
      },
      false, change);
}

bool vaulder_database::make_create_version_change(vaulder_crypto_manager& manager,
                                                  uint64_t object_id, uint32_t kind,
                                                  uint32_t delta_parent_id,
                                                  vaulder_serialized_object* metadata,
                                                  bool keep_lock, uint32_t* version_id,
                                                  std::unique_ptr<vaulder_object>& change) {
  // A new version starts where the newest one ends: while that one is still being uploaded
  // there is no end yet. The caller hears a refusal (the upload must finish or be rolled back
  // first); building the change would stop the program.
  critical_section_guard guard(&section_);
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  // A missing object passes this test and is refused by make_change instead. The empty check must
  // precede back(), and an object without versions may get its first one.
  if (stored && !stored->get_versions().empty() && !stored->get_versions().back()->is_complete()) {
    vaulder::WriteLogLine(
        "vaulder_database::make_create_version_change: refused, the newest version of object " +
        std::to_string(object_id) + " is incomplete");
    change.reset();
    return false;
  }
  // make_change enters `section_` again on this thread, so the section must allow re-entry. The
  // outer guard keeps the stored object unchanged between the test above and the build.
  return make_change(
      manager, object_id, lock_rule::kOwnConfirmed,
      [&](vaulder_object& o, vaulder_user& u) {
        o.action_create_version(manager, u, kind, delta_parent_id, metadata, version_id);
      },
      !keep_lock, change);
}

// Each chunk needs the confirmed lock, so `keep_lock` has to stay true until the last one. With
// three chunks, the first two keep it and the third may release it; an earlier release, once
// merged, makes the next call fail.
bool vaulder_database::make_upload_version_chunk_change(
    vaulder_crypto_manager& manager, uint64_t object_id, uint32_t version_id,
    const ClearBuffer& first_buffer, const ClearBuffer& second_buffer, int32_t chunk_size,
    bool complete, double upload_value, bool keep_lock, std::unique_ptr<vaulder_object>& change) {
  return make_change(
      manager, object_id, lock_rule::kOwnConfirmed,
      [&](vaulder_object& o, vaulder_user& u) {
        o.action_upload_version_chunk(manager, u, version_id, first_buffer, second_buffer,
                                      chunk_size, complete, upload_value);
      },
      !keep_lock, change);
}

bool vaulder_database::make_modify_version_metadata_change(
    vaulder_crypto_manager& manager, uint64_t object_id, const std::vector<uint32_t>& version_ids,
    const std::vector<vaulder_serialized_object*>& metadata, bool keep_lock,
    std::unique_ptr<vaulder_object>& change) {
  // All listed versions go into one change, under one lock test and at most one unlock.
  return make_change(
      manager, object_id, lock_rule::kOwnConfirmed,
      [&](vaulder_object& o, vaulder_user& u) {
        o.action_modify_version_metadata(manager, u, version_ids, metadata);
      },
      !keep_lock, change);
}

// The counterpart of the test in make_create_version_change: only an incomplete newest version can
// be rolled back, so a missing object, no versions or a complete newest one gives false and a null
// `change`.
bool vaulder_database::make_rollback_version_change(vaulder_crypto_manager& manager,
                                                    uint64_t object_id, bool keep_lock,
                                                    std::unique_ptr<vaulder_object>& change) {
  critical_section_guard guard(&section_);
  const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(object_id);
  if (!stored || stored->get_versions().empty() || stored->get_versions().back()->is_complete()) {
    change.reset();
    return false;
  }
  // Taken under the same guard as the test, so the id given to the action is that of the version
  // just found incomplete.
  const uint32_t newest = stored->get_versions().back()->get_version_id();
  return make_change(
      manager, object_id, lock_rule::kOwnConfirmed,
      [&manager, newest](vaulder_object& o, vaulder_user& u) {
        o.action_rollback_version(manager, u, newest);
      },
      !keep_lock, change);
}
