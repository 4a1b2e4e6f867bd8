// vaulder_object: the object key wrapped for the members, and the local user's copy.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/shared_key.h"
#include "engine/records/object.h"

namespace {

constexpr char kLocalize[] = "vaulder_object::localize_object_key";

// Returns false so that a check can log its reason and leave in one statement.
bool refuse(const char* reason) {
  vaulder::WriteLogLine(std::string(kLocalize) + ": " + reason);
  return false;
}

}  // namespace

// Turns the local copy of the object key into one wrapped entry per reading member. Public keys
// and entries are collected in parallel, wrapped in one call and joined again by index. Until that
// has succeeded the record is unchanged, so a false return leaves the local key in place.
bool vaulder_object::share_object_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                      int64_t timestamp, vaulder_record_database& database) {
  static constexpr char kMethod[] = "vaulder_object::share_object_key";
  // The record must hold the local key and no wrapped entries yet; calling this in any other state
  // is fatal.
  if (local_object_key_.GetSize() == 0 || !object_keys_.empty()) VAULDER_FATAL(kMethod);
  std::vector<ClearBuffer> public_keys;
  key_array entries;
  int32_t position = share_list_.get_first_share_position();
  while (position >= 0) {
    std::string name;
    uint32_t permissions = 0;
    share_list_.get_next_share(&position, &name, &permissions);
    // A removed member can still be in the list, carrying the mark, and a member without the read
    // right gets no key either. The position has already advanced, so continue goes on to the next
    // share.
    if ((permissions & vaulder_object_share_list::kRemovedMark) != 0 ||
        (permissions & vaulder_object_share_list::kRead) == 0) {
      continue;
    }
    const std::unique_ptr<vaulder_user> member = database.get_safe_user(name);
    if (member->get_key_set_count() == 0) VAULDER_FATAL_TEXT(kMethod, "missing key");
    int32_t key_index = -1;
    // key_index receives the key set chosen for the timestamp. It is stored in the entry because
    // the recipient needs it to pick the matching key of its own.
    public_keys.push_back(member->get_encryption_public_key_by_timestamp(timestamp, &key_index));
    auto entry = std::make_unique<vaulder_object_key>();
    entry->set_recipient_user_name(name);
    entry->set_recipient_key_index(key_index);
    entry->set_sharer_user_name(user.get_username());
    entry->set_sharer_key_index(local_key_index_);
    // Entries keep the order of the share list. fetch_key finds them by binary search, so that
    // order has to be ascending by name.
    entries.push_back(std::move(entry));
  }
  symmetric_reference object_key;
  require_object_key(manager, user, kMethod, object_key);
  std::vector<vaulder_crypto_manager::shared_key> wrapped;
  // The public keys come from other members' records: one the engine refuses must not stop
  // this client. No member is left out silently; the action is refused instead.
  const bool shared =
      public_keys.empty() || manager.check_share_symmetric_key(object_key, public_keys, wrapped);
  // Released before the result is looked at, so the refusal and the success path both drop it.
  object_key.reset();
  if (!shared) {
    vaulder::WriteLogLine(std::string(kMethod) + ": invalid public key");
    return false;
  }
  // Wrapped key i belongs to entry i; with unequal counts a member could be given a key wrapped
  // for someone else.
  if (wrapped.size() != entries.size()) VAULDER_FATAL(kMethod);
  for (size_t i = 0; i < entries.size(); ++i) entries[i]->set_wrapped_key(wrapped[i]);
  // The record changes only from here on. The local index is cleared after the entries have taken
  // it as their sharer index.
  object_keys_ = std::move(entries);
  local_object_key_.Clear();
  local_key_index_ = -1;
  return true;
}

bool vaulder_object::localize_object_key(vaulder_crypto_manager& manager, vaulder_user& user,
                                         vaulder_record_database& database,
                                         const vaulder_object& source) {
  // Only the member who last set the share list hands out its key: an entry that any other
  // member wrapped could carry a key of that member's choosing.
  const vaulder_object_audit* keyed = nullptr;
  // Walks from the newest audit back and stops at the first that set the whole list. With Create
  // by alice, ModifyShareList by bob and Lock by carol, the entry must have been wrapped by bob.
  for (auto audit = source.audits_.rbegin(); audit != source.audits_.rend(); ++audit) {
    const int32_t action = (*audit)->get_action();
    if (action == vaulder_object_audit::kCreate ||
        action == vaulder_object_audit::kModifyShareList) {
      keyed = audit->get();
      break;
    }
  }
  if (keyed == nullptr) return refuse("missing audit");
  const vaulder_object_key* entry = source.fetch_key(user.get_username(), true);
  if (entry == nullptr) return refuse("missing key");
  if (entry->get_sharer_user_name() != keyed->get_user_name()) return refuse("invalid sharer");
  // The index arrives with the source and selects one of the user's key sets: with two sets, 0 and
  // 1 pass, while -1 and 2 are refused.
  const int32_t recipient_index = entry->get_recipient_key_index();
  if (recipient_index < 0 || recipient_index >= user.get_key_set_count()) {
    return refuse("invalid key index");
  }
  const std::shared_ptr<const vaulder_user> sharer =
      database.find_safe_user(entry->get_sharer_user_name());
  if (sharer == nullptr) return refuse("invalid user");
  const int32_t sharer_index = entry->get_sharer_key_index();
  if (sharer_index < 0 || sharer_index >= sharer->get_key_set_count()) {
    return refuse("invalid key index");
  }
  // Unwrapping takes the user's key at recipient_index and the sharer's public key at
  // sharer_index, which is why both indexes were range-checked first.
  symmetric_reference received;
  if (!manager.check_receive_shared_symmetric_key(user.get_encryption_key(manager, recipient_index),
                                                  sharer->get_encryption_public_key(sharer_index),
                                                  entry->get_wrapped_key(), received)) {
    return refuse("invalid key");
  }
  // The received key is encrypted again under the user's local database key of the same key set,
  // so the index stored below must be recipient_index.
  ClearBuffer local;
  manager.encrypt_symmetric_key_with_symmetric_key(
      user.get_local_database_symmetric_key(manager, recipient_index), received, local);
  received.reset();
  // Each refusal above returns before this point with the record unchanged. Clearing the entries
  // restores the state share_object_key requires: a local key and no wrapped entries.
  local_object_key_ = local;
  local_key_index_ = recipient_index;
  object_keys_.clear();
  return true;
}

// Hands the manager the same key and wrapped entry that localize_object_key would use, ahead of
// time. It changes no member and reports nothing: with no entry or an index out of range it simply
// returns.
void vaulder_object::prepare_object_key(vaulder_crypto_manager& manager, vaulder_user& user) const {
  if (object_keys_.empty()) return;
  const vaulder_object_key* entry = fetch_key(user.get_username(), true);
  if (entry == nullptr) return;
  const int32_t recipient_index = entry->get_recipient_key_index();
  if (recipient_index < 0 || recipient_index >= user.get_key_set_count()) return;
  manager.prepare_shared_symmetric_key(user.get_encryption_key(manager, recipient_index),
                                       entry->get_wrapped_key());
}

// Finds a member's entry by binary search, which needs object_keys_ in strictly ascending
// recipient order, as check_structure verifies. The entry still belongs to this record, so the
// pointer ends with the next clearing or replacement of object_keys_.
const vaulder_object_key* vaulder_object::fetch_key(const std::string& user_name,
                                                    bool missing_allowed) const {
  const auto found = std::lower_bound(
      object_keys_.begin(), object_keys_.end(), user_name,
      [](const std::unique_ptr<vaulder_object_key>& entry, const std::string& name) {
        return entry->get_recipient_user_name() < name;
      });
  // lower_bound yields the first name not below the one sought, which need not be equal: among bob
  // and dave, a search for carol stops at dave, and only this comparison turns that into a miss.
  if (found != object_keys_.end() && (*found)->get_recipient_user_name() == user_name) {
    return found->get();
  }
  if (!missing_allowed) VAULDER_FATAL_TEXT("vaulder_object::fetch_key", "missing key");
  return nullptr;
}

// Makes a separate entry for each one of the source, so the two records share no ownership. The
// list is built aside and moved in last, which also makes copying from this same record work.
void vaulder_object::copy_object_keys(const vaulder_object& source) {
  key_array copies;
  copies.reserve(source.object_keys_.size());
  for (const auto& entry : source.object_keys_) {
    copies.push_back(std::make_unique<vaulder_object_key>(*entry));
  }
  object_keys_ = std::move(copies);
}
