// vaulder_object: the summary the user interface reads instead of the record. Everything here
// comes from other members as well as from this user, so a part that does not open, decode or
// hang together refuses the summary with a log line instead of stopping the client at every
// view of the object.
#include <string>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/records/object.h"
#include "engine/records/sealed_object.h"

namespace {

// It heads each refusal's log line and is also passed to open_supplied_object, so a part that
// fails to open there is logged under the same name.
constexpr char kGetInfo[] = "vaulder_object::get_info";

// It returns false so that a caller can log and leave in one statement: `return refuse("missing
// audit")` logs "vaulder_object::get_info: missing audit".
bool refuse(const char* reason) {
  vaulder::WriteLogLine(std::string(kGetInfo) + ": " + reason);
  return false;
}

// One shared bit is enough, so a block guarded by two bits runs when either is asked for.
bool any(uint32_t mask, uint32_t bits) { return (mask & bits) != 0; }

// The newest audit whose action is one of `actions`, or null.
const vaulder_object_audit* newest_of(const vaulder_object::audit_array& audits,
                                      std::initializer_list<int32_t> actions) {
  // Position decides what is newest, not the audit's time: the walk starts at the back and the
  // first match ends it. The order of `actions` has no effect on the result.
  for (auto audit = audits.rbegin(); audit != audits.rend(); ++audit) {
    for (const int32_t action : actions) {
      if ((*audit)->get_action() == action) return audit->get();
    }
  }
  return nullptr;
}

// The last audit that created version `version_id`, or null. Audits hold the id signed and
// versions hold it unsigned, hence the cast before comparing.
const vaulder_object_audit* newest_create_version(const vaulder_object::audit_array& audits,
                                                  uint32_t version_id) {
  for (auto audit = audits.rbegin(); audit != audits.rend(); ++audit) {
    if ((*audit)->get_action() == vaulder_object_audit::kCreateVersion &&
        (*audit)->get_version_id() == static_cast<int32_t>(version_id)) {
      return audit->get();
    }
  }
  return nullptr;
}

}  // namespace

bool vaulder_object::get_info(vaulder_crypto_manager& manager, vaulder_user& user,
                              vaulder_record_database& database, uint32_t mask,
                              vaulder_object_info& info, vaulder_object_builder builder,
                              type_class_tag header_class_tag, type_class_tag metadata_class_tag,
                              version_class_tag version_metadata_class_tag,
                              type_class_tag private_data_class_tag) const {
  using bits = vaulder_object_info;
  // The identity is filled before any check, so a mask of 0 succeeds with just type, object id and
  // timestamp. Parts filled before a later refusal stay in `info`; only a true return makes it a
  // whole summary.
  info.begin(mask, type_, object_id_, timestamp_);
  symmetric_reference object_key;
  // The key is opened once and shared by the three encrypted parts. Other masks skip this step, so
  // a record whose key cannot be opened still gives its remaining parts. kVersionMetadata has an
  // effect only together with kVersions, whose loop reads it.
  if (any(mask, bits::kHeader | bits::kMetadata | bits::kVersionMetadata) &&
      !open_object_key(manager, user, object_key)) {
    return false;
  }

  if (any(mask, bits::kCreation)) {
    // Creation has to be the very first audit, not just present somewhere. The empty test must
    // come first, because front() needs an element.
    if (audits_.empty() || audits_.front()->get_action() != vaulder_object_audit::kCreate) {
      return refuse("missing audit");
    }
    info.get_create_username() = audits_.front()->get_user_name();
    info.get_create_time() = audits_.front()->get_time();
  }
  if (any(mask, bits::kModification)) {
    // kWithdrawnLock is not listed, so a lock taken and withdrawn does not count as a
    // modification. Finding no match is no refusal here: the two fields keep what begin left in
    // them.
    if (const vaulder_object_audit* modified = newest_of(
            audits_,
            {vaulder_object_audit::kCreate, vaulder_object_audit::kModifyMetadata,
             vaulder_object_audit::kModifyShareList, vaulder_object_audit::kModifyUnshareList,
             vaulder_object_audit::kCreateVersion, vaulder_object_audit::kUploadVersion,
             vaulder_object_audit::kModifyVersionMetadata,
             vaulder_object_audit::kRollbackVersion})) {
      info.get_modify_username() = modified->get_user_name();
      info.get_modify_time() = modified->get_time();
    }
  }
  if (any(mask, bits::kLock)) {
    const bool locked = get_lock_info(&info.get_lock_username(), &info.get_lock_time(), nullptr);
    info.get_is_locked() = locked;
    // A nonzero token means that this copy of the record holds the lock. A locked object is
    // therefore either local or remote, never both, and an unlocked one is neither.
    info.get_is_locked_locally() = locked && lock_token_ != 0;
    info.get_is_locked_remotely() = locked && lock_token_ == 0;
  }
  if (any(mask, bits::kPermissions)) {
    uint32_t permissions = 0;
    const bool active = share_list_.get_permissions(user.get_username(), &permissions);
    // When get_permissions returns false the user is not active in the list, and 0 is reported
    // whatever was written to `permissions`.
    info.get_current_user_permissions() = active ? permissions : 0;
  }
  if (any(mask, bits::kShareList)) info.get_share_list() = share_list_;
  // Asking for the full list brings its summary fields as well.
  if (any(mask, bits::kShareList | bits::kShareListSummary)) {
    info.get_share_list_timestamp() = share_list_.get_list_version();
    // kModifyUnshareList counts as a modification above but not here, so such an audit does not
    // change who is shown as the last to change the list.
    if (const vaulder_object_audit* changed = newest_of(
            audits_, {vaulder_object_audit::kCreate, vaulder_object_audit::kModifyShareList})) {
      info.get_share_list_modify_username() = changed->get_user_name();
      info.get_share_list_modify_time() = changed->get_time();
    }
  }
  if (any(mask, bits::kShareListSignature)) info.get_share_list_signature() = share_list_signature_;
  if (any(mask, bits::kUniqueId)) unique_id_.copy_to(info.get_unique_id());
  if (any(mask, bits::kHeader | bits::kMetadata)) {
    // Encrypted sizes are summed, and just for the parts asked for: with kHeader alone this is the
    // size of the encrypted header.
    uint32_t size = 0;
    if (any(mask, bits::kHeader)) {
      if (!vaulder::open_supplied_object(manager, object_key, header_key_, encrypted_header_,
                                         builder, header_class_tag(type_), kGetInfo,
                                         info.get_header_object())) {
        return false;
      }
      size += encrypted_header_.GetSize();
    }
    if (any(mask, bits::kMetadata)) {
      if (!vaulder::open_supplied_object(manager, object_key, header_key_, encrypted_metadata_,
                                         builder, metadata_class_tag(type_), kGetInfo,
                                         info.get_metadata_object())) {
        return false;
      }
      size += encrypted_metadata_.GetSize();
    }
    info.get_header_metadata_size() = size;
  }
  if (any(mask, bits::kHeaderSignature)) {
    info.get_header_metadata_unique_id_signature() = header_signature_;
  }
  if (any(mask, bits::kAudits)) {
    for (const auto& audit : audits_) {
      // Skipped audits make the listed array shorter than audits_, so an index into one is no
      // index into the other.
      if (audit->get_action() == vaulder_object_audit::kWithdrawnLock) continue;
      info.get_audits().Add(
          new vaulder_object_audit_info(*audit, any(mask, bits::kAuditSignatures)));
    }
  }
  if (any(mask, bits::kVersions)) {
    for (size_t k = 0; k < versions_.size(); ++k) {
      const vaulder_object_version& version = *versions_[k];
      // Ids must rise strictly, so duplicates are refused too: 1, 2 passes, while 2, 2 and 2, 1 do
      // not. Gaps are allowed, since a rollback can leave them.
      if (k > 0 && versions_[k - 1]->get_version_id() >= version.get_version_id()) {
        return refuse("invalid version id");
      }
      auto entry = std::make_unique<vaulder_object_version_info>();
      entry->kind = version.get_kind();
      entry->version_id = version.get_version_id();
      entry->delta_parent_version_id = version.get_delta_parent_version_id();
      entry->size = static_cast<uint64_t>(version.get_size());
      entry->upload_value = version.get_upload_value();
      entry->complete = version.is_complete();
      // This walk runs from oldest to newest and overwrites, so each field ends with the newest
      // matching audit. One pass serves the three actions.
      for (const auto& audit : audits_) {
        if (audit->get_version_id() != static_cast<int32_t>(version.get_version_id())) continue;
        if (audit->get_action() == vaulder_object_audit::kCreateVersion) {
          entry->create_username = audit->get_user_name();
          entry->create_time = audit->get_time();
        } else if (audit->get_action() == vaulder_object_audit::kUploadVersion) {
          entry->upload_time = audit->get_time();
        } else if (audit->get_action() == vaulder_object_audit::kModifyVersionMetadata) {
          entry->metadata_modify_username = audit->get_user_name();
          entry->metadata_modify_time = audit->get_time();
        }
      }
      // The class expected depends on the version's kind as well as the object's type. On failure
      // `entry` is still owned by its unique_ptr and is freed by the return.
      if (any(mask, bits::kVersionMetadata) &&
          !version.get_metadata(manager, object_key, builder,
                                version_metadata_class_tag(type_, version.get_kind()),
                                entry->metadata_object)) {
        return false;
      }
      if (any(mask, bits::kVersionSignatures)) {
        entry->metadata_signature = version.get_metadata_signature();
        entry->datastream_signature = version.get_datastream_signature();
      }
      info.get_versions().Add(entry.release());
    }
  }
  if (any(mask, bits::kVersionSummary)) {
    // Without versions these fields stay as begin left them, and back() is not called on an empty
    // array.
    if (!versions_.empty()) {
      const vaulder_object_version& newest = *versions_.back();
      info.get_current_version_id() = newest.get_version_id();
      info.get_has_incomplete_version() = !newest.is_complete();
      info.get_current_version_upload_value() = newest.get_upload_value();
    }
    info.get_is_uploading() = false;
    info.get_is_synchronizing() = false;
    bool complete_found = false;
    bool synchronized_found = false;
    uint64_t total = 0;
    uint64_t unsynchronized = 0;
    // Newest first, so the first complete and the first synchronized version met are the latest
    // ones. The loop still runs to the end because the sizes of all versions are summed.
    for (auto version = versions_.rbegin(); version != versions_.rend(); ++version) {
      const vaulder_object_version& v = **version;
      if (!complete_found && v.is_complete()) {
        complete_found = true;
        info.get_last_complete_version_id() = v.get_version_id();
        const vaulder_object_audit* created = newest_create_version(audits_, v.get_version_id());
        // A complete version must have an audit of its creation; otherwise its creator could not
        // be named and the summary is refused.
        if (created == nullptr) return refuse("missing audit");
        info.get_last_complete_version_create_username() = created->get_user_name();
        info.get_last_complete_version_create_time() = created->get_time();
      }
      // This does not ask for completeness: an unfinished version whose bytes are all held counts,
      // and so does one of size 0.
      if (!synchronized_found && v.get_synchronized_size() == v.get_size()) {
        synchronized_found = true;
        info.get_last_synchronized_version_id() = v.get_version_id();
      }
      if (v.get_synchronized_size() != v.get_size()) {
        info.get_is_unsynchronized() = true;
        unsynchronized += static_cast<uint64_t>(v.get_size() - v.get_synchronized_size());
      }
      total += static_cast<uint64_t>(v.get_size());
    }
    info.get_versions_size() = total;
    info.get_unsynchronized_versions_size() = unsynchronized;
    // A total of 0 gives 0.0 and avoids dividing by zero. The casts keep the fraction: with 70
    // bytes in all and 10 not synchronized, 60 / 70 is about 0.86, where integers would give 0.
    info.get_synchronize_progress() =
        total == 0 ? 0.0 : static_cast<double>(total - unsynchronized) / static_cast<double>(total);
  }
  if (any(mask, bits::kPrivateData)) {
    // No result is looked at here, so private data cannot refuse the summary.
    info.fill_private_data(database, manager, builder, private_data_class_tag(type_));
  }
  return true;
}
