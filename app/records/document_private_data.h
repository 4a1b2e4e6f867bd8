// One user's private data for one document (VaulderDocumentPrivateData) and the change
// records that carry a user's changes to it (VaulderDocumentPrivateDataChanges, base
// PrivateDataChanges, shared with the message changes).
//
// Serialized form of the private data (class tag 0x10005, versions 1..2), members in this
// order, numbers as varint32 of their two's-complement bits:
//   last read version id, flag value, flag note (string), the three further integers,
//   notes-seen counter, tasks-seen counter, share-list-seen timestamp, hidden (bool),
//   read-receipt versions (integer array)
// The change records are never serialized.
//
// Not locked: one thread uses an instance at a time.
#ifndef APP_RECORDS_DOCUMENT_PRIVATE_DATA_H
#define APP_RECORDS_DOCUMENT_PRIVATE_DATA_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/private_data_changes.h"
#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class vaulder_object_info;
class vaulder_user;

// Where the private data looks users up: the engine client's user query, reached through
// the engine port.
class DocumentUserSource {
 public:
  virtual ~DocumentUserSource() = default;
  // False when the lookup itself fails; true with `out` null when there is no such user.
  [[nodiscard]] virtual bool GetUser(const std::string& user_name,
                                     std::unique_ptr<vaulder_user>& out) = 0;
};

class VaulderDocumentPrivateData
    : public vaulder::serialized_class<VaulderDocumentPrivateData, 0x10005, 1, 2> {
 public:
  VaulderDocumentPrivateData() = default;
  VaulderDocumentPrivateData(const VaulderDocumentPrivateData&) = default;
  VaulderDocumentPrivateData& operator=(const VaulderDocumentPrivateData&) = default;
  ~VaulderDocumentPrivateData() override;

  void bufferize(vaulder_serializer& serializer) override;

  // Created by another user and newer than the last version read (signed comparison).
  bool IsVersionUnread(const std::string& current_user, int32_t version_id,
                       const std::string& version_creator) const;
  // Appends each non-zero id the receipt list does not hold yet, in the given order.
  void AddReceiptVersions(const std::vector<int32_t>& ids);
  // The versions up to `up_to_version_id` that ask this user for a receipt not sent yet,
  // made by another member who is enabled and holds a usable key under `key_expiry_months`
  // at `clock`'s now; `ids` and `creators` in step. False when there is none, or at once when
  // a user lookup fails (the lists as far as they got). The summary must carry its versions
  // with their metadata (else a broken invariant).
  bool IsReceiptRequired(vaulder_object_info& summary, int32_t up_to_version_id,
                         const std::string& current_user, std::vector<int32_t>& ids,
                         std::vector<std::string>& creators, DocumentUserSource& users,
                         int32_t key_expiry_months,
                         platform::Clock& clock = platform::SystemClock()) const;
  // Last modified by another user after the share-list-seen timestamp. The summary must
  // carry its share list (else a broken invariant).
  bool IsShareListUnseen(vaulder_object_info& summary, const std::string& current_user) const;

  int32_t LastReadVersionId = 0;
  int32_t FlagValue = 0;  // 0 none, 1 Red, 2 Blue, 3 White, 4 Green, 5 Yellow
  std::string FlagNote;
  bool Hidden = false;  // marked for deletion by this user
  // Stored, copied and merged, read by nothing yet.
  int32_t FurtherInteger1 = 0;
  int32_t FurtherInteger2 = 1;
  int32_t FurtherInteger3 = 0;
  std::vector<int32_t> ReceiptVersions;
  int32_t NotesSeenCounter = 0;
  int32_t TasksSeenCounter = 0;
  int32_t ShareListSeenTimestamp = 0;
};

class VaulderDocumentPrivateDataChanges : public PrivateDataChanges {
 public:
  static constexpr int32_t kReadVersion = 0x1;  // with the share-list timestamp
  static constexpr int32_t kFlag = 0x2;         // flag value and note
  static constexpr int32_t kHidden = 0x4;
  static constexpr int32_t kFurtherInteger1 = 0x8;
  static constexpr int32_t kFurtherInteger2 = 0x10;
  static constexpr int32_t kFurtherInteger3 = 0x20;
  static constexpr int32_t kReceiptVersions = 0x40;
  static constexpr int32_t kNotesSeen = 0x80;
  static constexpr int32_t kTasksSeen = 0x100;
  static constexpr int32_t kShareListSeen = 0x200;
  static constexpr int32_t kAll = -1;

  VaulderDocumentPrivateDataChanges() = default;
  ~VaulderDocumentPrivateDataChanges() override;

  // Every field of `private_data` (the read version from its last read version, the
  // share-list timestamp 0), mask all.
  void SetFromPrivateData(const VaulderDocumentPrivateData& private_data);

  // Merges the fields the mask names into `private_data`: the last read version never moves
  // back (and only a read that moved it sets a still-zero share-list-seen timestamp), receipt
  // versions are added, the other fields replaced. Answers the mask bits it did not apply (0
  // for kAll), so the caller can stop on a change state nobody handles.
  int32_t ApplyTo(VaulderDocumentPrivateData& private_data) const;

  int32_t ReadVersionId = 0;
  int32_t ShareListTimestamp = 0;
  int32_t FlagValue = 0;
  std::string FlagNote;
  bool Hidden = false;
  int32_t FurtherInteger1 = 0;
  int32_t FurtherInteger2 = 0;
  int32_t FurtherInteger3 = 0;
  std::vector<int32_t> ReceiptVersions;
  int32_t NotesSeenCounter = 0;
  int32_t TasksSeenCounter = 0;
  int32_t ShareListSeenTimestamp = 0;
  int32_t Mask = 0;
};

#endif  // APP_RECORDS_DOCUMENT_PRIVATE_DATA_H
