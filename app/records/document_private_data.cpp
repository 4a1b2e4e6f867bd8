/*
 * Holds what a user has seen and marked in a document, and answers whether a version or the share
 * list is new to that user and which versions still call for a read receipt. Edits travel as a
 * separate set of changes whose Mask says which values count. ApplyTo merges such a set into the
 * private data, and SetFromPrivateData fills one from it.
 */
#include "app/records/document_private_data.h"

#include <algorithm>

#include "app/records/document_version_metadata.h"
#include "app/records/wiping.h"
#include "engine/base/fatal_error.h"
#include "engine/records/object_info.h"
#include "engine/records/user.h"
#include "engine/serialization/serializer.h"

VaulderDocumentPrivateData::~VaulderDocumentPrivateData() {
  using namespace vaulder_app;
  WipeValue(LastReadVersionId);
  WipeValue(FlagValue);
  WipeString(FlagNote);
  WipeValue(Hidden);
  WipeValue(FurtherInteger1);
  WipeValue(FurtherInteger2);
  WipeValue(FurtherInteger3);
  WipeValues(ReceiptVersions);
  WipeValue(NotesSeenCounter);
  WipeValue(TasksSeenCounter);
  WipeValue(ShareListSeenTimestamp);
}

// Storing and loading share this call order, so it is the stored layout. The destructor's
// different order has no such meaning.
void VaulderDocumentPrivateData::bufferize(vaulder_serializer& s) {
  s.bufferize(LastReadVersionId);
  s.bufferize(FlagValue);
  s.bufferize(FlagNote);
  s.bufferize(FurtherInteger1);
  s.bufferize(FurtherInteger2);
  s.bufferize(FurtherInteger3);
  s.bufferize(NotesSeenCounter);
  s.bufferize(TasksSeenCounter);
  s.bufferize(ShareListSeenTimestamp);
  s.bufferize(Hidden);
  s.bufferize(ReceiptVersions);
}

// With LastReadVersionId 5, another user's version 6 is unread and version 5 is not. Only one id
// is kept, so once it is 7, version 6 counts as read too.
bool VaulderDocumentPrivateData::IsVersionUnread(const std::string& current_user,
                                                 int32_t version_id,
                                                 const std::string& version_creator) const {
  return version_creator != current_user && version_id > LastReadVersionId;
}

void VaulderDocumentPrivateData::AddReceiptVersions(const std::vector<int32_t>& ids) {
  for (const int32_t id : ids) {
    // Each id is tested against the list as it grows, so repeats within `ids` are dropped as well:
    // {3} plus {3, 0, 5, 5} becomes {3, 5}.
    if (id != 0 &&
        std::find(ReceiptVersions.begin(), ReceiptVersions.end(), id) == ReceiptVersions.end()) {
      ReceiptVersions.push_back(id);
    }
  }
}

bool VaulderDocumentPrivateData::IsReceiptRequired(
    vaulder_object_info& summary, int32_t up_to_version_id, const std::string& current_user,
    std::vector<int32_t>& ids, std::vector<std::string>& creators, DocumentUserSource& users,
    int32_t key_expiry_months, platform::Clock& clock) const {
  static constexpr char kFunction[] = "VaulderDocumentPrivateData::IsReceiptRequired";
  ids.clear();
  creators.clear();
  CSmartArray<vaulder_object_version_info*>& versions = summary.get_versions();
  for (int32_t i = 0; i < versions.GetSize(); ++i) {
    const vaulder_object_version_info& version = *versions[i];
    const auto id = static_cast<int32_t>(version.version_id);
    // Stopping here relies on the versions being listed by ascending id; a lower id further on
    // would be missed.
    if (id > up_to_version_id) break;
    const auto* metadata = dynamic_cast<const VaulderDocumentVersionMetadata*>(
        &summary.get_version_metadata_object(i));
    if (metadata == nullptr) VAULDER_FATAL_TEXT(kFunction, "not a document's version metadata");
    if (metadata->ReadReceiptRequested != 1 ||
        std::find(ReceiptVersions.begin(), ReceiptVersions.end(), id) != ReceiptVersions.end() ||
        version.create_username == current_user) {
      continue;
    }
    std::unique_ptr<vaulder_user> creator;
    // A failed lookup ends the search with false, and pairs found so far stay in the lists. A
    // lookup that succeeds with a null creator skips just this version.
    if (!users.GetUser(version.create_username, creator)) return false;
    if (creator == nullptr) continue;
    if (creator->is_enabled() && creator->has_usable_key(key_expiry_months, clock)) {
      ids.push_back(id);
      creators.push_back(version.create_username);
    }
  }
  if (ids.size() != creators.size()) VAULDER_FATAL_TEXT(kFunction, "receipt lists differ");
  return !ids.empty();
}

// The user's own change does not count as unseen, and an equal timestamp counts as seen.
bool VaulderDocumentPrivateData::IsShareListUnseen(vaulder_object_info& summary,
                                                   const std::string& current_user) const {
  return summary.get_share_list_modify_username() != current_user &&
         static_cast<int32_t>(summary.get_share_list_timestamp()) > ShareListSeenTimestamp;
}

VaulderDocumentPrivateDataChanges::~VaulderDocumentPrivateDataChanges() {
  using namespace vaulder_app;
  WipeString(FlagNote);
  WipeValues(ReceiptVersions);
  WipeValue(ReadVersionId);
  WipeValue(ShareListTimestamp);
  WipeValue(FlagValue);
  WipeValue(Hidden);
  WipeValue(FurtherInteger1);
  WipeValue(FurtherInteger2);
  WipeValue(FurtherInteger3);
  WipeValue(NotesSeenCounter);
  WipeValue(TasksSeenCounter);
  WipeValue(ShareListSeenTimestamp);
}

void VaulderDocumentPrivateDataChanges::SetFromPrivateData(
    const VaulderDocumentPrivateData& private_data) {
  ReadVersionId = private_data.LastReadVersionId;
  // The private data has no source for this value. ApplyTo uses it only to fill a
  // ShareListSeenTimestamp that is 0, which 0 leaves unchanged.
  ShareListTimestamp = 0;
  FlagValue = private_data.FlagValue;
  FlagNote = private_data.FlagNote;
  Hidden = private_data.Hidden;
  FurtherInteger1 = private_data.FurtherInteger1;
  FurtherInteger2 = private_data.FurtherInteger2;
  FurtherInteger3 = private_data.FurtherInteger3;
  ReceiptVersions = private_data.ReceiptVersions;
  NotesSeenCounter = private_data.NotesSeenCounter;
  TasksSeenCounter = private_data.TasksSeenCounter;
  ShareListSeenTimestamp = private_data.ShareListSeenTimestamp;
  Mask = kAll;
}

int32_t VaulderDocumentPrivateDataChanges::ApplyTo(VaulderDocumentPrivateData& p) const {
  const auto bits = static_cast<uint32_t>(Mask);
  // Starts as the whole mask and loses each bit that a field claims, so the bits no field here
  // knows remain for the caller.
  uint32_t left = bits;
  const auto handle = [&](int32_t bit) {
    const auto b = static_cast<uint32_t>(bit);
    if ((bits & b) == 0) return false;
    left &= ~b;
    return true;
  };
  // handle() comes first so that the bit is claimed even when the version is turned down. With 7
  // stored, 5 changes nothing, while 7 or 9 is taken.
  if (handle(kReadVersion) && ReadVersionId >= p.LastReadVersionId) {
    p.LastReadVersionId = ReadVersionId;
    if (p.ShareListSeenTimestamp == 0) p.ShareListSeenTimestamp = ShareListTimestamp;
  }
  if (handle(kFlag)) {
    p.FlagValue = FlagValue;
    p.FlagNote = FlagNote;
  }
  if (handle(kHidden)) p.Hidden = Hidden;
  if (handle(kFurtherInteger1)) p.FurtherInteger1 = FurtherInteger1;
  if (handle(kFurtherInteger2)) p.FurtherInteger2 = FurtherInteger2;
  if (handle(kFurtherInteger3)) p.FurtherInteger3 = FurtherInteger3;
  // Receipts are added to the stored ones, while the counters below are overwritten, even by a
  // lower value.
  if (handle(kReceiptVersions)) p.AddReceiptVersions(ReceiptVersions);
  if (handle(kNotesSeen)) p.NotesSeenCounter = NotesSeenCounter;
  if (handle(kTasksSeen)) p.TasksSeenCounter = TasksSeenCounter;
  // Comes after the read-version step, so an explicit timestamp wins over one filled in there.
  if (handle(kShareListSeen)) p.ShareListSeenTimestamp = ShareListSeenTimestamp;
  // All fields: bits no field stands for are not "left over".
  if (Mask == kAll) return 0;
  return static_cast<int32_t>(left);
}
