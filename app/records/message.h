// The message classes: what the engine stores of a message (object type 2) without reading it.
//
// Serialized forms (versions 1..2, both of the same layout, always written as 2):
//   VaulderMessage (0x10007): subject (string), sender (string), recipients (string list),
//     has attachments (bool), id chain, the earlier messages of the conversation oldest first
//     (u64 array)
//   VaulderMessageMetadata (0x10008): body (string), read receipt requested (bool), then a
//     string list and two u64 arrays this client writes empty and keeps as read
//   VaulderMessageVersionMetadata (0x10009): no members
//   VaulderMessagePrivateData (0x1000A): flag state (varint32), flag text (string), unread,
//     replied, forwarded, hidden, receipt handled (bools), a string list kept as read
// The change records (VaulderMessagePrivateDataChanges) are never serialized.
//
// The destructors wipe every member: subjects, bodies and flag notes are the user's content.
// Not locked: one thread uses an instance at a time.
#ifndef APP_RECORDS_MESSAGE_H
#define APP_RECORDS_MESSAGE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/document_private_data.h"
#include "engine/serialization/serialized_class.h"
#include "platform/clock.h"

class VaulderMessage : public vaulder::serialized_class<VaulderMessage, 0x10007, 1, 2> {
 public:
  VaulderMessage() = default;
  VaulderMessage(const VaulderMessage&) = default;
  VaulderMessage& operator=(const VaulderMessage&) = default;
  ~VaulderMessage() override;

  void bufferize(vaulder_serializer& serializer) override;

  // The recipients joined with "; ".
  std::string GetRecipientsText() const;
  bool IsSenderRecipient() const;

  std::string Subject;
  std::string Sender;
  std::vector<std::string> Recipients;
  bool HasAttachments = false;
  std::vector<uint64_t> IdChain;
};

class VaulderMessageMetadata
    : public vaulder::serialized_class<VaulderMessageMetadata, 0x10008, 1, 2> {
 public:
  VaulderMessageMetadata() = default;
  VaulderMessageMetadata(const VaulderMessageMetadata&) = default;
  VaulderMessageMetadata& operator=(const VaulderMessageMetadata&) = default;
  ~VaulderMessageMetadata() override;

  void bufferize(vaulder_serializer& serializer) override;

  std::string Body;
  bool ReadReceiptRequested = false;
  // Written empty by this client; another client's values are kept.
  std::vector<std::string> ReservedStrings;
  std::vector<uint64_t> ReservedIdsA;
  std::vector<uint64_t> ReservedIdsB;
};

class VaulderMessageVersionMetadata
    : public vaulder::serialized_class<VaulderMessageVersionMetadata, 0x10009, 1, 2> {
 public:
  void bufferize(vaulder_serializer&) override {}
};

class VaulderMessagePrivateData
    : public vaulder::serialized_class<VaulderMessagePrivateData, 0x1000A, 1, 2> {
 public:
  VaulderMessagePrivateData() = default;
  VaulderMessagePrivateData(const VaulderMessagePrivateData&) = default;
  VaulderMessagePrivateData& operator=(const VaulderMessagePrivateData&) = default;
  ~VaulderMessagePrivateData() override;

  void bufferize(vaulder_serializer& serializer) override;

  std::string GetFlagText() const { return FlagText; }

  int32_t FlagState = 0;  // 0 none, 1 Red, 2 Blue, 3 White, 4 Green, 5 Yellow
  std::string FlagText;
  bool Unread = true;  // a message nobody has touched reads as unread
  bool Replied = false;
  bool Forwarded = false;
  bool Hidden = false;          // marked for deletion
  bool ReceiptHandled = false;  // a receipt was sent or declined for good
  std::vector<std::string> ReservedStrings;
};

// One pending change of one message's private data; only the values whose bit is set are
// meant.
class VaulderMessagePrivateDataChanges : public PrivateDataChanges {
 public:
  static constexpr uint32_t kUnread = 0x1;
  static constexpr uint32_t kReplied = 0x2;
  static constexpr uint32_t kForwarded = 0x4;
  static constexpr uint32_t kFlag = 0x8;  // flag state and flag text together
  static constexpr uint32_t kHidden = 0x10;
  static constexpr uint32_t kReceiptHandled = 0x20;

  VaulderMessagePrivateDataChanges() = default;
  ~VaulderMessagePrivateDataChanges() override;

  // Copies the values of the set bits (0x1 to 0x20, in that order) into `private_data` and
  // clears each applied bit; answers the bits left, which nobody handles.
  uint32_t ApplyTo(VaulderMessagePrivateData& private_data);

  bool NewUnread = false;
  bool NewReplied = false;
  bool NewForwarded = false;
  int32_t NewFlagState = 0;
  std::string NewFlagText;
  bool NewHidden = false;
  bool NewReceiptHandled = false;
  uint32_t ChangeBits = 0;
};

// Where the message tests look users up: the engine client's user query.
using MessageUserSource = DocumentUserSource;

// A message counts as unread for `user_name` unless that user sent it.
bool IsMessageUnread(const VaulderMessage& header, const VaulderMessagePrivateData& private_data,
                     const std::string& user_name);

// A read receipt is due: requested, not handled yet, sent by another user who is known,
// enabled and holds a usable key for `key_expiry_months`. A failed lookup answers false.
bool IsReceiptDue(const VaulderMessage& header, const VaulderMessageMetadata& metadata,
                  const VaulderMessagePrivateData& private_data, const std::string& user_name,
                  MessageUserSource& users, int32_t key_expiry_months,
                  platform::Clock& clock = platform::SystemClock());

namespace vaulder_app {

// A new default object of the message class with that tag (header, metadata, version
// metadata, private data, the message state); null for any other tag.
std::unique_ptr<vaulder_serialized_object> MakeMessageClassObject(uint32_t class_tag);

}  // namespace vaulder_app

#endif  // APP_RECORDS_MESSAGE_H
