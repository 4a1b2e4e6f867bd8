/*
 * Answers the documents area's engine, central-interface and list calls from plain in-memory data
 * that a test sets beforehand and inspects afterwards. Object summaries, id listings and
 * per-object rights are worked out from the `objects` map at the time of the call, so changing a
 * record changes the next answer. Many calls also leave a trace, such as a logged read, a counter
 * or the stored bytes. State passes through a pair of serializer helpers, one writing bytes and
 * the other turning them back into a CDocState. The list side is a vector of rows searched by
 * object id.
 */
#include "app/testing/documents_fixtures.h"

#include <algorithm>

#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/serialization/serializer.h"
#include "engine/streams/input_stream.h"

namespace vaulder_app::testing {

// Looks the object up and fills one block of `out` per group of bits in `mask`. An unknown id
// returns false with `out` untouched, but the hook has already run and the read is already in
// `reads`.
bool RecordingDocumentsPort::get_object_info(uint64_t object_id, uint32_t mask,
                                             vaulder_object_info& out) {
  // The hook runs before the lookup, so a test can put or remove the object here and this same
  // read sees the change.
  if (on_read) on_read(object_id);
  reads.emplace_back(object_id, mask);
  const auto found = objects.find(object_id);
  if (found == objects.end()) return false;
  const DocFacts& f = found->second;
  // The mask is given to the summary before any getter is used. Each block below must stay under
  // its own bit, because a getter of a part not asked for stops.
  out.begin(mask, f.type, f.id, static_cast<uint64_t>(f.timestamp));
  if ((mask & vaulder_object_info::kCreation) != 0) {
    out.get_create_username() = f.creator;
    out.get_create_time() = f.timestamp;
  }
  if ((mask & vaulder_object_info::kModification) != 0) {
    out.get_modify_username() = f.modifier;
    // The one `timestamp` serves as creation, modification and summary time, so the three agree
    // whenever they are asked for.
    out.get_modify_time() = f.timestamp;
  }
  if ((mask & vaulder_object_info::kLock) != 0) {
    out.get_is_locked() = f.locked;
    out.get_is_locked_locally() = f.locked_locally;
    out.get_is_locked_remotely() = f.locked_remotely;
    out.get_lock_username() = f.lock_holder;
  }
  if ((mask & vaulder_object_info::kPermissions) != 0) {
    out.get_current_user_permissions() = f.permissions;
  }
  // Either bit fills the whole group: a mask with only the summary bit still gets every member of
  // the share list.
  if ((mask & (vaulder_object_info::kShareList | vaulder_object_info::kShareListSummary)) != 0) {
    out.get_share_list_timestamp() = f.share_list_timestamp;
    out.get_share_list_modify_username() = f.share_list_modifier;
    for (const auto& [name, permissions] : f.share_list) {
      out.get_share_list().set_permissions(name, permissions);
    }
  }
  if ((mask & vaulder_object_info::kHeader) != 0) {
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(f.name);
    header->SetPathFolders(f.folders);
    header->SetStatus(f.status);
    header->TasksStatus = f.tasks_status;
    header->AutomaticEmailNotification = f.automatic_email;
    header->NoteChangeCounter = f.note_counter;
    header->LastNoteModifier = f.note_modifier;
    // Derived from the counter rather than set by the test: a counter of 0 gives no notes, a
    // counter of 3 gives notes.
    header->HasNotes = f.note_counter > 0;
    header->TaskChangeCounter = f.task_counter;
    header->LastTaskModifier = f.task_modifier;
    // An open task due far ahead: open, not overdue.
    if (f.tasks_status == VaulderDocument::kTasksOpen) header->EarliestDueTime = 0x7FFFFFFF;
    out.get_header_object() = std::move(header);
  }
  if ((mask & vaulder_object_info::kVersionSummary) != 0) {
    out.get_last_complete_version_id() = f.last_complete_version;
    // Zero means no separate newest version: with 0 and a last complete version of 4 the answer is
    // 4, with 5 and 4 it is 5.
    out.get_current_version_id() =
        f.current_version != 0 ? f.current_version : f.last_complete_version;
    out.get_last_complete_version_create_username() = f.version_creator;
    out.get_has_incomplete_version() = f.incomplete_version;
    out.get_is_uploading() = f.uploading;
    out.get_current_version_upload_value() = f.upload_value;
    out.get_is_synchronizing() = f.synchronizing;
    out.get_synchronize_progress() = f.synchronize_progress;
    out.get_is_unsynchronized() = f.unsynchronized;
    out.get_versions_size() = f.versions_size;
    out.get_unsynchronized_versions_size() = f.unsynchronized_size;
  }
  if ((mask & vaulder_object_info::kMetadata) != 0) {
    out.get_metadata_object() = std::make_unique<VaulderDocumentMetadata>();
  }
  // The versions part has two shapes. Ids {1, 2, 3} give three entries, all complete and each
  // carrying the full `versions_size` rather than a share of it; no ids give the single entry
  // built in the other branch.
  if ((mask & vaulder_object_info::kVersions) != 0 && !f.version_ids.empty()) {
    for (const uint32_t version_id : f.version_ids) {
      auto version = new vaulder_object_version_info();
      version->version_id = version_id;
      version->size = f.versions_size;
      version->complete = true;
      // Version metadata hangs on a version entry, so its bit has an effect only together with the
      // versions bit.
      if ((mask & vaulder_object_info::kVersionMetadata) != 0) {
        auto metadata = std::make_unique<VaulderDocumentVersionMetadata>();
        metadata->SetDescription("version " + std::to_string(version_id));
        version->metadata_object = std::move(metadata);
      }
      out.get_versions().Add(version);
    }
  } else if ((mask & vaulder_object_info::kVersions) != 0) {
    // The newest version only, of the versions' size.
    auto newest = new vaulder_object_version_info();
    // The same fallback as in the version summary, so both parts name the same newest version.
    newest->version_id = f.current_version != 0 ? f.current_version : f.last_complete_version;
    newest->size = f.versions_size;
    newest->complete = !f.incomplete_version;
    if ((mask & vaulder_object_info::kVersionMetadata) != 0) {
      auto metadata = std::make_unique<VaulderDocumentVersionMetadata>();
      metadata->FileSize = static_cast<int64_t>(f.versions_size);
      newest->metadata_object = std::move(metadata);
    }
    out.get_versions().Add(newest);
  }
  if ((mask & vaulder_object_info::kPrivateData) != 0) {
    auto data = std::make_unique<VaulderDocumentPrivateData>();
    data->FlagValue = f.flag;
    data->Hidden = f.hidden;
    data->LastReadVersionId = f.last_read_version;
    out.get_private_data_object() = std::move(data);
  }
  return true;
}

// Replaces the content of `out` with the matching ids in ascending order, which is the map's
// order. No match is still a success with an empty list.
bool RecordingDocumentsPort::fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) {
  out.clear();
  for (const auto& [id, facts] : objects) {
    if (facts.type == object_type) out.push_back(id);
  }
  return true;
}

namespace {

// Shared lookup behind the rights questions; `member` picks which flag of the record is read. The
// return value tells whether the object exists, while `out` carries the right itself and stays
// unchanged for an unknown id.
template <class Member>
bool Answer(const std::map<uint64_t, DocFacts>& objects, uint64_t id, Member member, bool& out) {
  const auto found = objects.find(id);
  if (found == objects.end()) return false;
  out = found->second.*member;
  return true;
}

}  // namespace

bool RecordingDocumentsPort::current_user_may_lock_object(uint64_t id, bool& out) {
  return Answer(objects, id, &DocFacts::may_lock, out);
}
bool RecordingDocumentsPort::current_user_may_override_lock(uint64_t id, bool& out) {
  if (!Answer(objects, id, &DocFacts::may_override, out)) return false;
  // A local lock also counts as overridable: `may_override` false with `locked_locally` true
  // answers true. The index cannot insert a record here, since the lookup above has already found
  // the id.
  out = out || objects[id].locked_locally;
  return true;
}
bool RecordingDocumentsPort::current_user_has_share_bit_8(uint64_t id, bool& out) {
  return Answer(objects, id, &DocFacts::share_bit_8, out);
}
bool RecordingDocumentsPort::current_user_has_share_bits_64_128_256(uint64_t id, bool& out) {
  return Answer(objects, id, &DocFacts::author_bits, out);
}
bool RecordingDocumentsPort::current_user_may_delete_object(uint64_t id, bool& out) {
  return Answer(objects, id, &DocFacts::may_delete, out);
}
bool RecordingDocumentsPort::current_user_has_null_key(bool& out) {
  out = null_key;
  return true;
}
std::vector<uint8_t> StoredDocStateBytes(vaulder_serialized_object& state) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(state);
  // Copies just the used part of the buffer, which is a local and is gone once the function
  // returns.
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size());
}

std::unique_ptr<CDocState> ReadStoredDocState(const std::vector<uint8_t>& bytes) {
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes.data(), bytes.size());
  vaulder_serializer serializer(buffer);
  std::unique_ptr<CDocState> out;
  serializer.deserialize();
  serializer.bufferize(out);
  return out;
}

bool RecordingDocumentsPort::store_local_persistent_state(int32_t,
                                                          vaulder_serialized_object* state) {
  ++stores;
  // Cleared first, so storing a null state leaves no bytes from an earlier store behind, though
  // the store is still counted.
  stored_bytes.clear();
  if (state != nullptr) stored_bytes = StoredDocStateBytes(*state);
  return true;
}
bool RecordingDocumentsPort::test_delta(uint64_t, int, bool& small) {
  // `small` is set even when `delta_works` makes the call report failure.
  small = delta_small;
  return delta_works;
}
bool RecordingDocumentsPort::get_last_known_object_timestamps(int64_t& object_timestamp,
                                                              int64_t& private_data_timestamp) {
  object_timestamp = last_object_timestamp;
  private_data_timestamp = last_private_data_timestamp;
  return true;
}
bool RecordingDocumentsPort::get_union_share_list(const std::vector<uint64_t>& object_ids,
                                                  vaulder_object_share_list&) {
  // Only the request is recorded; the caller's share list is left as it was passed in.
  union_requests.push_back(object_ids);
  return true;
}

bool RecordingDocumentsPort::current_user_has_share_bits_16_32(uint64_t id, bool& out) {
  return Answer(objects, id, &DocFacts::notes_bits, out);
}
bool RecordingDocumentsPort::current_user_has_share_bit_512(uint64_t id, bool& out) {
  return Answer(objects, id, &DocFacts::roll_back_bit, out);
}
bool RecordingDocumentsPort::current_user_may_modify_share_list(uint64_t id, bool& out) {
  return Answer(objects, id, &DocFacts::may_modify_share_list, out);
}
// Builds a list for each object and folds it into `out`, which starts fresh so nothing of the
// caller's earlier content survives. An unknown id ends the loop with false, leaving what was
// combined up to then.
bool RecordingDocumentsPort::get_common_share_list(const std::vector<uint64_t>& object_ids,
                                                   vaulder_object_share_list& out) {
  out = vaulder_object_share_list();
  for (const uint64_t id : object_ids) {
    const auto found = objects.find(id);
    if (found == objects.end()) return false;
    vaulder_object_share_list list;
    for (const auto& [name, permissions] : found->second.share_list) {
      list.set_permissions(name, permissions);
    }
    out.combine_with(list);
  }
  return true;
}
bool RecordingDocumentsPort::make_object_unique_id(const std::vector<std::string>& texts,
                                                   vaulder_object_unique_id& out) {
  unique_id_texts.push_back(texts);
  out.set_null();
  return true;
}
bool RecordingDocumentsPort::get_user_info(std::unique_ptr<vaulder_user_info>& out) {
  if (no_user_list) return false;
  out = std::make_unique<vaulder_user_info>();
  return true;
}
bool RecordingDocumentsPort::get_share_groups(std::unique_ptr<vaulder_share_groups>& out) {
  if (no_user_list) return false;
  out = std::make_unique<vaulder_share_groups>();
  return true;
}
bool RecordingDocumentsPort::get_user(const std::string& user_name,
                                      std::unique_ptr<vaulder_user>& out) {
  const auto found = members.find(user_name);
  if (found == members.end()) return RecordingEnginePort::get_user(user_name, out);
  out = std::make_unique<vaulder_user>();
  out->set_username(user_name);
  out->set_full_name(found->second.full_name);
  out->set_email(found->second.email);
  return true;
}

WorkFileStore RecordingDocumentsCentral::StoreDocumentState(
    CDocState& state, std::unique_ptr<ConstructorInputStream> files) {
  ++work_file_stores;
  // The size must be taken before the hook call below, which moves the stream away. No stream
  // counts as 0 bytes.
  stored_file_bytes = files != nullptr ? files->GetTotalSize() : 0;
  if (store_hook) return store_hook(state, std::move(files));
  return store_answer;
}

// Counts every attempt, failed ones included, and leaves `out` alone when `retrieval` is set to a
// failure.
StateRetrieval RecordingDocumentsCentral::RetrieveDocumentState(std::unique_ptr<CDocState>& out) {
  ++retrievals;
  if (retrieval != StateRetrieval::kRead) return retrieval;
  // The prepared state is moved out, so it is handed over once; a second retrieval gets a new,
  // default state unless the test sets another.
  out = stored_state != nullptr ? std::move(stored_state) : std::make_unique<CDocState>();
  return StateRetrieval::kRead;
}

// Rebuilds the rows in the order of `ids`, with all other fields at their defaults until
// SetDocumentRow fills them. Repeated ids are kept as separate rows.
void RecordingDocumentList::SetRows(const std::vector<int64_t>& ids) {
  rows.clear();
  for (const int64_t id : ids) {
    DocumentRow row;
    row.object_id = static_cast<uint64_t>(id);
    rows.push_back(row);
  }
}

// Returns the first match or null. The pointer goes into the `rows` vector, so it must not be kept
// across calls that add, delete or reset rows.
DocumentRow* RecordingDocumentList::Find(int64_t object_id) {
  for (DocumentRow& row : rows) {
    if (row.object_id == static_cast<uint64_t>(object_id)) return &row;
  }
  return nullptr;
}

// A known id is overwritten in place and keeps its position; a new one goes to the end.
void RecordingDocumentList::SetDocumentRow(const DocumentRow& row) {
  DocumentRow* existing = Find(static_cast<int64_t>(row.object_id));
  if (existing != nullptr) {
    *existing = row;
  } else {
    rows.push_back(row);
  }
}

// Removes all rows with this id, duplicates included, keeping the order of the rest; an id without
// a row changes nothing.
void RecordingDocumentList::DeleteRow(int64_t object_id) {
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [object_id](const DocumentRow& row) {
                              return row.object_id == static_cast<uint64_t>(object_id);
                            }),
             rows.end());
}

std::vector<int64_t> RecordingDocumentList::Ids() const {
  std::vector<int64_t> ids;
  for (const DocumentRow& row : rows) ids.push_back(static_cast<int64_t>(row.object_id));
  return ids;
}

}  // namespace vaulder_app::testing
