// vaulder_database: the web-of-trust calculation, the trust cache that keeps its result for
// the session, and the user getters that hand users out with their trust.
//
// Trust as seen by the root user R (the logged-in user), over a list of users:
// - a user whose usable current key set R signed with R's current key is fully trusted (3),
//   whatever the signature's kind;
// - a user reached through signers is indirectly trusted (2); only a signature of kind 2
//   ("allow transitive trust") lets trust flow on from the user it signs;
// - everybody else is untrusted (1), and so is everybody when R has no usable key set.
// The search is breadth first over pairs (signer, signed): the first pair that reaches a user
// gives its path, pairs of one depth in the order of the signed-by lists, which follow the
// list's order; a user is reached once, so cycles end there. A path lists R's own entry (from
// R's self-signature) and then every signer on the way with the kind, key index and time of
// the signature that signer made on the next user.
//
// Signatures are the members': one that does not verify, or whose signer is not in the list or
// has no key set, counts for nothing and is logged, so that no member can stop the clients that
// compute trust. Signatures made with an older key of their signer count for nothing either.
#include <deque>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"
#include "engine/objects/owned_sorted_array.h"

namespace {

constexpr char kFunction[] = "vaulder_database::calculate_trust";
constexpr int32_t kTransitiveKind = 2;

void log_ignored(const std::string& what) {
  vaulder::WriteLogLine(std::string(kFunction) + ": " + what +
                        ", the signature counts for nothing");
}

// The signature by `signer` on the user's current key set, or null.
vaulder_digital_signature* find_signature(const vaulder_user& user, const std::string& signer) {
  return vaulder::get_owned_by_name(
      user.get_key_sets().back()->get_signatures(), signer,
      [](const vaulder_digital_signature& s) { return s.get_signer_name(); });
}

// The positions of the list's users by name.
class user_positions {
 public:
  explicit user_positions(const vaulder_user_info& users) {
    const auto& list = users.get_users();
    for (size_t i = 0; i < list.size(); ++i) {
      positions_.SetAt(list[i]->get_username(), static_cast<int32_t>(i));
    }
  }
  // -1 when the name is not in the list.
  int32_t find(const std::string& name) const {
    int32_t position = -1;
    return positions_.Lookup(name, position) ? position : -1;
  }

 private:
  CRehashMap<std::string, int32_t> positions_;
};

}  // namespace

void vaulder_database::calculate_trust(vaulder_crypto_manager& manager,
                                       const std::string& root_name, vaulder_user_info& users,
                                       int32_t month_limit, bool verify) {
  critical_section_guard lock(&section_);
  if (verify &&
      users.get_newest_timestamp() != global_values(kFunction).last_known_user_timestamp) {
    VAULDER_FATAL(kFunction);
  }
  const auto& list = users.get_users();
  for (const auto& user : list) user->get_trust_path() = vaulder_user_trust_path();
  const user_positions positions(users);
  const int32_t root = positions.find(root_name);
  if (root < 0) VAULDER_FATAL(kFunction);
  vaulder_user& root_user = *list[static_cast<size_t>(root)];
  if (!root_user.has_usable_key(month_limit, clock_)) return;

  // Signed-by lists: signer position -> positions of the users whose usable current key set
  // the signer signed with its own current key, in list order.
  std::vector<std::vector<int32_t>> signed_by(list.size());
  for (size_t y = 0; y < list.size(); ++y) {
    const vaulder_user& signed_user = *list[y];
    if (!signed_user.has_usable_key(month_limit, clock_)) continue;
    for (const auto& signature : signed_user.get_key_sets().back()->get_signatures()) {
      const int32_t signer = positions.find(signature->get_signer_name());
      if (signer < 0) {
        log_ignored("signer " + signature->get_signer_name() + " of " + signed_user.get_username() +
                    " is unknown");
        continue;
      }
      const vaulder_user& signer_user = *list[static_cast<size_t>(signer)];
      if (signer_user.get_key_set_count() == 0) {
        log_ignored("signer " + signer_user.get_username() + " has no key set");
        continue;
      }
      if (signature->get_key_index() == signer_user.get_key_index()) {
        signed_by[static_cast<size_t>(signer)].push_back(static_cast<int32_t>(y));
      }
    }
  }

  vaulder_user* verifying = nullptr;
  if (verify) {
    verifying = &fetch_current_local_user();
    if (verifying->get_username() != root_name) VAULDER_FATAL(kFunction);
    begin_transaction();
  }
  const vaulder_digital_signature* root_signature = find_signature(root_user, root_name);
  bool changed = false;
  if (root_signature == nullptr ||
      (verify &&
       !verifying->verify_key_set_self_signature_with_caching(manager, *verifying, &changed))) {
    // Without a self-signature that holds there is no root to trust from: everyone stays
    // untrusted.
    log_ignored("the self-signature of " + root_name + " does not hold");
    if (verify) commit_transaction();
    return;
  }
  if (changed) write_user(*verifying);
  vaulder_user_trust_path& root_path = root_user.get_trust_path();
  root_path.level = vaulder_user_trust_path::kFullyTrusted;
  root_path.add_entry(root_name, 1, root_signature->get_key_index(), root_signature->get_time());

  std::deque<std::pair<int32_t, int32_t>> queue;
  std::vector<bool> visited(list.size(), false);
  for (const int32_t u : signed_by[static_cast<size_t>(root)]) queue.emplace_back(root, u);
  visited[static_cast<size_t>(root)] = true;
  while (!queue.empty()) {
    const auto [signer, target] = queue.front();
    queue.pop_front();
    if (visited[static_cast<size_t>(target)]) continue;
    vaulder_user& signer_user = *list[static_cast<size_t>(signer)];
    vaulder_user& target_user = *list[static_cast<size_t>(target)];
    vaulder_digital_signature* signature = find_signature(target_user, signer_user.get_username());
    if (signature == nullptr) VAULDER_FATAL_TEXT(kFunction, "get_signature");
    if (verify) {
      bool cache_changed = false;
      if (!vaulder_user::verify_user_key_set_signature_with_caching(
              *signature, manager, signer_user, target_user, target_user.get_key_index(),
              *verifying, &cache_changed)) {
        log_ignored("the signature of " + signer_user.get_username() + " on " +
                    target_user.get_username() + " does not verify");
        continue;
      }
      if (cache_changed) write_user(target_user);
    }
    const bool transitive = signature->get_kind() == kTransitiveKind;
    vaulder_user_trust_path path = signer_user.get_trust_path();
    if (signer != root) {
      path.add_entry(signer_user.get_username(), transitive ? 1 : 0, signature->get_key_index(),
                     signature->get_time());
    }
    path.level = signer == root ? vaulder_user_trust_path::kFullyTrusted
                                : vaulder_user_trust_path::kIndirectlyTrusted;
    target_user.get_trust_path() = path;
    if (transitive) {
      for (const int32_t u : signed_by[static_cast<size_t>(target)]) queue.emplace_back(target, u);
    }
    visited[static_cast<size_t>(target)] = true;
  }
  if (verify) commit_transaction();
}

void vaulder_database::update_trust_cache(vaulder_crypto_manager& manager, int32_t month_limit) {
  critical_section_guard lock(&section_);
  // Whole records: signatures whose verification got cached are written back.
  vaulder_user_info users;
  list_local_users(users, false, false);
  calculate_trust(manager, fetch_current_local_user().get_username(), users, month_limit, true);
  clear_trust_cache();
  for (const auto& user : users.get_users()) {
    trust_cache_.SetAt(user->get_username(), new vaulder_user_trust_path(user->get_trust_path()));
  }
}

void vaulder_database::copy_cached_trust_path(vaulder_user& user, const char* function) {
  vaulder_user_trust_path* cached = nullptr;
  if (!trust_cache_.Lookup(user.get_username(), cached)) {
    VAULDER_FATAL_TEXT(function, "missing trust path");
  }
  user.get_trust_path() = *cached;
}

std::unique_ptr<vaulder_user> vaulder_database::get_local_user_info(const std::string& user_name) {
  static constexpr char kGetter[] = "vaulder_database::get_local_user_info";
  critical_section_guard lock(&section_);
  fetch_current_local_user();
  std::unique_ptr<vaulder_user> copy = require_user(user_name, kGetter)->clone();
  copy_cached_trust_path(*copy, kGetter);
  copy->set_officer_view(copy->is_security_officer());
  return copy;
}

void vaulder_database::get_local_user_info(vaulder_user_info& users, bool with_trust) {
  critical_section_guard lock(&section_);
  list_local_users(users, with_trust, true);
}

void vaulder_database::list_local_users(vaulder_user_info& users, bool with_trust, bool safe) {
  static constexpr char kGetter[] = "vaulder_database::get_local_user_info";
  users.remove_all();
  std::vector<std::string> names;
  fetch_usernames(names);
  // The index keeps names in byte order, the order the list is wanted in.
  for (const std::string& name : names) {
    const vaulder_record_pointer<vaulder_user> stored = require_user(name, kGetter);
    std::unique_ptr<vaulder_user> copy = safe ? stored->clone_public() : stored->clone();
    if (with_trust) {
      copy_cached_trust_path(*copy, kGetter);
    } else {
      copy->get_trust_path() = vaulder_user_trust_path();
    }
    copy->set_officer_view(copy->is_security_officer());
    users.add(std::move(copy));
  }
}
