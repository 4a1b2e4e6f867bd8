// The request maker: the head action of a request type becomes one engine client request.
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/shell/central/central_interface.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/client/object_request_parameters.h"
#include "engine/records/object_info.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/streams/input_stream.h"

namespace vaulder_app {

namespace {

// Guards what the code that built the action must have filled in. A broken precondition is fatal,
// whereas a condition that can change at run time, such as a stale timestamp, makes the request
// return false.
void Need(bool condition) {
  if (!condition) VAULDER_FATAL("CCentralInterface::MakeRequest");
}

// The pointers are borrowed and keep the order of the list, so they are valid only while the
// action that owns the list is alive and unchanged.
std::vector<vaulder_serialized_object*> Pointers(const SerializedObjectList& list) {
  std::vector<vaulder_serialized_object*> pointers;
  for (const auto& object : list) pointers.push_back(object.get());
  return pointers;
}

}  // namespace

// Refuses work based on outdated objects. The lists run in parallel and must be equally long,
// which callers ensure beforehand. An object expected at 50 that the engine now has at 60 is
// logged and ends the loop with false; an object that cannot be looked up counts the same way.
// Empty lists pass.
bool CCentralInterface::CheckObjectTimestamps(const std::vector<uint64_t>& ids,
                                              const std::vector<int64_t>& timestamps,
                                              const char* log_line) {
  for (size_t i = 0; i < ids.size(); ++i) {
    vaulder_object_info info;
    if (!engine_->get_object_info(ids[i], vaulder_object_info::kCreation, info) ||
        static_cast<int64_t>(info.get_timestamp()) != timestamps[i]) {
      vaulder::WriteLogLine(log_line);
      return false;
    }
  }
  return true;
}

// The action's user is dereferenced without a test, so callers must check it first. A missing
// current user counts as a mismatch.
bool CCentralInterface::CheckCurrentUserTimestamp(const Action& action) {
  std::unique_ptr<vaulder_user> current;
  if (!engine_->get_current_user(current) || current == nullptr ||
      current->get_timestamp() != action.user->get_timestamp()) {
    vaulder::WriteLogLine("CCentralInterface::MakeRequest: current user object timestamp mismatch");
    return false;
  }
  return true;
}

// The requests on one version of one object: create, its metadata, rollback, and the
// transfers with their aborts.
bool CCentralInterface::SendVersionRequest(Action& a) {
  // A reference, so the id the engine assigns is written straight into the action and stays with
  // it when it becomes current.
  int32_t& id = a.request_id;
  const size_t ids = a.object_ids.size();
  switch (a.type) {
    case kActionCreateVersion: {
      // Guarantees the one object and its timestamp before index 0 is read below.
      Need(ids == 1 && a.expected_timestamps.size() == 1);
      if (!CheckObjectTimestamps(a.object_ids, a.expected_timestamps,
                                 "CCentralInterface::MakeRequest: object version timestamp "
                                 "mismatch")) {
        return false;
      }
      // Zero stands for "no id given yet" and is tested after the call.
      uint32_t version = 0;
      // The version's upload follows in the same group, so the object stays locked for it; it
      // names the version by the id the engine client gives it now.
      if (!engine_->request_create_object_version(
              a.object_ids[0], true, static_cast<uint32_t>(a.create_version_value),
              static_cast<uint32_t>(a.base_version_id), a.version_metadata.get(),
              a.private_data_to_set.get(), id, &version)) {
        return false;
      }
      // An engine client that names the version only in its response leaves them as they are.
      if (version != 0) a.version_ids = {version};
      return true;
    }
    case kActionModifyVersionMetadata:
      // Metadata and version ids are paired by index. Two empty lists pass this test and are
      // turned down below as an ordinary failure.
      Need(ids == 1 && a.expected_timestamps.size() == 1 &&
           a.version_metadata_list.size() == a.version_ids.size());
      // The order of the conditions matters: the emptiness test must stand before version_ids[0]
      // is read.
      return CheckObjectTimestamps(a.object_ids, a.expected_timestamps,
                                   "CCentralInterface::MakeRequest: object version metadata "
                                   "timestamp mismatch") &&
             // The engine client changes the metadata of one version per request: the first.
             !a.version_ids.empty() &&
             engine_->request_modify_object_version_metadata(
                 a.object_ids[0], a.keep_locked, a.version_ids[0],
                 Pointers(a.version_metadata_list), a.private_data_to_set.get(), id);
    case kActionRollBackVersion:
      // Rollback names an existing version and is sent without a timestamp comparison.
      Need(ids == 1 && a.version_ids.size() == 1);
      return engine_->request_rollback_object_version(
          a.object_ids[0], a.keep_locked, a.version_ids[0], a.private_data_to_set.get(), id);
    case kActionUploadVersion:
      // The call below takes the stream away even when it fails, so the same action cannot be sent
      // a second time: it would stop here.
      Need(ids == 1 && a.version_ids.size() == 1 && a.upload_stream != nullptr);
      // The engine client owns the stream from the call on, whatever it answers.
      return engine_->request_upload_object_version(a.object_ids[0], a.keep_locked,
                                                    a.version_ids[0], a.upload_no_delta,
                                                    std::move(a.upload_stream), id);
    case kActionAbortUploadVersion:
      Need(ids == 1);
      // An abort receives no request id, so request_id keeps its earlier value, although a
      // successful abort still becomes the current action.
      return engine_->abort_request_upload_object_version(a.object_ids[0]);
    case kActionDownloadVersions:
      Need(ids == 1);
      return engine_->request_download_object_versions(a.object_ids[0], id);
    case kActionAbortDownloadVersions:
      Need(ids == 1);
      return engine_->abort_request_download_object_versions(a.object_ids[0]);
    default:
      // SendRequest forwards an explicit list of types. A new version type has to be added both
      // there and in this switch, or it ends in one of the two fatal defaults.
      VAULDER_FATAL_TEXT("CCentralInterface::SendVersionRequest", "not a version action");
  }
}

// Each case first checks its payload and then asks the engine. False means the request was not
// sent, and MakeRequest then reports it and removes the group.
bool CCentralInterface::SendRequest(Action& a) {
  int32_t& id = a.request_id;
  const size_t ids = a.object_ids.size();
  switch (a.type) {
    case kActionModifyCurrentUser:
      Need(a.user != nullptr);
      // The timestamp check runs first, so a stale user record never reaches the engine.
      return CheckCurrentUserTimestamp(a) && engine_->request_modify_current_user(*a.user, id);
    case kActionChangeUserStatus:
      Need(!a.status_text.empty());
      return engine_->request_change_user_status(a.status_text, id);
    case kActionModifyUserOptions:
      Need(a.user_options != nullptr);
      return engine_->request_modify_user_private_data(*a.user_options, id);
    case kActionModifyOfficeOptions:
      Need(a.office_options != nullptr);
      // Passes the security level now in force, not the one inside the new options. The combined
      // user and office request below takes the level from the new options instead.
      return engine_->request_set_office_data(GetCurrentOfficeOptions().SecurityLevel,
                                              *a.office_options, id);
    case kActionModifyCurrentUserAndOfficeOptions: {
      Need(a.user != nullptr && a.office_options != nullptr);
      const auto* policy = dynamic_cast<const COfficeOptions*>(a.office_options.get());
      // SecurityLevel exists on COfficeOptions, so office options of another type cannot be sent
      // this way.
      Need(policy != nullptr);
      return CheckCurrentUserTimestamp(a) &&
             engine_->request_modify_current_user_and_office_data(*a.user, policy->SecurityLevel,
                                                                  *a.office_options, id);
    }
    case kActionSetUserKeySignatures:
      Need(!a.key_signatures.empty());
      return engine_->request_set_user_key_signatures(a.key_signatures, id);
    case kActionManageUsers:
      Need(!a.user_changes.empty());
      // The engine receives a pointer into the action. Making the action current moves only the
      // owning pointer, so that address stays valid for as long as the action lives.
      return engine_->enqueue_request_manage_users(a.user_changes, &a.temporary_passwords, id);
    case kActionSetShareGroups:
      Need(a.share_groups != nullptr);
      return engine_->request_set_share_groups(*a.share_groups, id);
    case kActionSetPrivateData: {
      // Other object types must be excluded here, because the choice below sends everything that
      // is not a document to the messages area.
      Need(!a.private_data_changes.empty() &&
           (a.object_type == kDocumentObject || a.object_type == kMessageObject));
      const bool merged = a.object_type == kDocumentObject
                              ? areas_.documents->ApplyPrivateDataChanges(a)
                              : areas_.messages->ApplyPrivateDataChanges(a);
      // The area reports success and also leaves its result in merged_private_data; both are
      // needed before the request is queued.
      return merged && a.merged_private_data != nullptr &&
             engine_->enqueue_request_set_object_private_data(a.merged_private_data, id);
    }
    case kActionCreateObjects:
      Need(a.create_parameters != nullptr && !a.create_parameters->empty());
      return engine_->enqueue_request_create_objects(a.create_parameters, id);
    case kActionLockObjects:
      Need(ids >= 1);
      return engine_->request_lock_objects(a.object_ids, id);
    case kActionUnlockObjects:
      Need(ids >= 1);
      return engine_->request_unlock_objects(a.object_ids, id);
    case kActionModifyMetadata: {
      // Timestamps are counted against the entries, not against object_ids, since the entries are
      // what is sent.
      Need(a.metadata_parameters != nullptr && !a.metadata_parameters->empty() &&
           a.metadata_parameters->size() == a.expected_timestamps.size());
      std::vector<uint64_t> objects;
      for (const auto& entry : *a.metadata_parameters) objects.push_back(entry.object_id);
      // One stale object refuses the whole batch. With entries for 1 and 2 expected at 50, object
      // 2 standing at 60 means object 1 is not changed either.
      return CheckObjectTimestamps(objects, a.expected_timestamps,
                                   "CCentralInterface::MakeRequest: object metadata timestamp "
                                   "mismatch") &&
             engine_->enqueue_request_modify_object_metadata(a.metadata_parameters, id);
    }
    case kActionModifySharelists: {
      Need(a.sharelist_parameters != nullptr && !a.sharelist_parameters->empty() &&
           a.sharelist_parameters->size() == a.expected_timestamps.size());
      std::vector<uint64_t> objects;
      // Entry order is kept, so each id is compared with the timestamp at its own index.
      for (const auto& entry : *a.sharelist_parameters) objects.push_back(entry.object_id);
      return CheckObjectTimestamps(objects, a.expected_timestamps,
                                   "CCentralInterface::MakeRequest: object sharelist timestamp "
                                   "mismatch") &&
             engine_->enqueue_request_modify_object_share_lists(a.sharelist_parameters, id);
    }
    case kActionDeleteObjects:
      Need(ids >= 1);
      return engine_->request_delete_objects(a.object_ids, id);
    case kActionUnshareObjects:
      Need(ids >= 1);
      return engine_->request_unshare_objects(a.object_ids, id);
    case kActionCreateVersion:
    case kActionModifyVersionMetadata:
    case kActionRollBackVersion:
    case kActionUploadVersion:
    case kActionAbortUploadVersion:
    case kActionDownloadVersions:
    case kActionAbortDownloadVersions:
      return SendVersionRequest(a);
    case kActionOpenChat:
      // A chat needs at least two names.
      Need(a.names.size() >= 2);
      return engine_->request_open_chat(a.names, a.chat_value_a, id);
    case kActionSendChatMessage:
      Need(a.chat_id != 0 && a.chat_object != nullptr);
      return engine_->request_chat_message(a.chat_id, *a.chat_object, id);
    case kActionLeaveChat:
      Need(a.chat_id != 0);
      return engine_->request_leave_chat(a.chat_id, id);
    case kActionGetPasswordResetMaterial:
    case kActionGetAccountRecoveryMaterial:
    case kActionGetDisclosureMaterial:
      // All three types send the same request; the type on the current action is what still tells
      // them apart afterwards.
      Need(!a.target_user_name.empty() && a.recovery_value != 0);
      return engine_->request_get_user_key_recovery_material(a.target_user_name, a.recovery_value,
                                                             id);
    case kActionRecoverUserKeys:
      // Unlike a change of the current user, this record is sent without comparing timestamps.
      Need(a.user != nullptr);
      return engine_->request_recover_user_key(*a.user, id);
    case kActionDiscloseRecoverySplit:
      Need(a.user != nullptr);
      return engine_->request_disclose_user_key_recovery_material(*a.user, id);
    default:
      VAULDER_FATAL_TEXT("CCentralInterface::MakeRequest", "illegal action type");
  }
}

// The caller's pointer is emptied only on success, when the queue takes the action as current.
// After false the caller still owns it.
bool CCentralInterface::MakeRequest(std::unique_ptr<Action>& action) {
  // Tested before the transaction display starts, so this way out has nothing to end. It also
  // leaves the action's group alone, which is then for the pump to drop.
  if (session_ending_ || frame_->GetConnectionState() != kOnline || !engine_->is_session_ready() ||
      !engine_->is_online_session()) {
    ShowMessage("Unable to send request to server at this time.");
    return false;
  }
  Action& a = *action;
  // An upload with foreground unset is background work, and so is creating a document; creating a
  // message is not.
  const bool background =
      !a.foreground && (a.type == kActionUploadVersion || a.type == kActionDownloadVersions ||
                        ((a.type == kActionCreateObjects || a.type == kActionCreateVersion) &&
                         a.object_type == kDocumentObject));
  if (!background) frame_->BeginTransaction();
  // Relies on the numbering of action types: those that become engine requests come first, up to
  // kLastRequestAction.
  if (a.type > kLastRequestAction) {
    VAULDER_FATAL_TEXT("CCentralInterface::MakeRequest", "illegal action type");
  }
  if (SendRequest(a)) {
    if (!a.progress_text.empty()) frame_->SetStatusMessage(a.progress_text, a.progress_lines);
    // The progress text is read before this line because the action belongs to the queue from here
    // on.
    queue_.SetCurrentAction(std::move(action));
    return true;
  }
  ShowMessage(vaulder::StringPrintf("%s failed.", ActionTypeToName(a.type)));
  // Later actions of a group depend on this one. A failed lock in group 3 takes the waiting view
  // of group 3 with it and leaves group 4 alone. Group 0 is skipped because its actions are
  // unrelated to each other.
  if (a.group_id != 0) queue_.RemoveGroup(a.group_id);
  frame_->EndTransaction();
  return false;
}

}  // namespace vaulder_app
