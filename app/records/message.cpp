/*
 * Serializes, wipes and evaluates the message records. Each bufferize passes its members to the
 * serializer in the stored order and serves both reading and writing, so a member moved, added or
 * dropped there changes the file format. Edits to private data arrive as change records, which
 * ApplyTo merges by bit; the free functions then combine header, metadata and private data to tell
 * whether a message is unread or owes a receipt. MakeMessageClassObject maps a class tag to a new,
 * empty object of that class.
 */
#include "app/records/message.h"

#include "app/records/msg_state.h"
#include "app/records/wiping.h"
#include "engine/records/user.h"
#include "engine/serialization/serializer.h"

using vaulder_app::WipeString;
using vaulder_app::WipeStrings;
using vaulder_app::WipeValue;
using vaulder_app::WipeValues;

// A destructor body runs before the members are destroyed, so the strings still own their buffers
// when they are wiped. A new member needs its own line here.
VaulderMessage::~VaulderMessage() {
  WipeString(Subject);
  WipeString(Sender);
  WipeStrings(Recipients);
  WipeValue(HasAttachments);
  WipeValues(IdChain);
}

void VaulderMessage::bufferize(vaulder_serializer& s) {
  s.bufferize(Subject);
  s.bufferize(Sender);
  s.bufferize(Recipients);
  s.bufferize(HasAttachments);
  s.bufferize(IdChain);
}

std::string VaulderMessage::GetRecipientsText() const {
  std::string text;
  for (size_t i = 0; i < Recipients.size(); ++i) {
    if (i != 0) text += "; ";
    text += Recipients[i];
  }
  return text;
}

// Names compare exactly, case included; an empty recipient list answers false.
bool VaulderMessage::IsSenderRecipient() const {
  for (const std::string& recipient : Recipients) {
    if (recipient == Sender) return true;
  }
  return false;
}

VaulderMessageMetadata::~VaulderMessageMetadata() {
  WipeString(Body);
  WipeValue(ReadReceiptRequested);
  WipeStrings(ReservedStrings);
  WipeValues(ReservedIdsA);
  WipeValues(ReservedIdsB);
}

void VaulderMessageMetadata::bufferize(vaulder_serializer& s) {
  s.bufferize(Body);
  s.bufferize(ReadReceiptRequested);
  s.bufferize(ReservedStrings);
  s.bufferize(ReservedIdsA);
  s.bufferize(ReservedIdsB);
}

VaulderMessagePrivateData::~VaulderMessagePrivateData() {
  WipeValue(FlagState);
  WipeString(FlagText);
  WipeValue(Unread);
  WipeValue(Replied);
  WipeValue(Forwarded);
  WipeValue(Hidden);
  WipeValue(ReceiptHandled);
  WipeStrings(ReservedStrings);
}

void VaulderMessagePrivateData::bufferize(vaulder_serializer& s) {
  s.bufferize(FlagState);
  s.bufferize(FlagText);
  s.bufferize(Unread);
  s.bufferize(Replied);
  s.bufferize(Forwarded);
  s.bufferize(Hidden);
  s.bufferize(ReceiptHandled);
  s.bufferize(ReservedStrings);
}

VaulderMessagePrivateDataChanges::~VaulderMessagePrivateDataChanges() {
  WipeString(NewFlagText);
  WipeValue(NewFlagState);
  WipeValue(ChangeBits);
}

// The bits are used up by the call: a second call copies nothing more. With ChangeBits 0x41,
// Unread is copied, bit 0x1 is cleared and 0x40 is returned.
uint32_t VaulderMessagePrivateDataChanges::ApplyTo(VaulderMessagePrivateData& data) {
  if ((ChangeBits & kUnread) != 0) {
    data.Unread = NewUnread;
    ChangeBits &= ~kUnread;
  }
  if ((ChangeBits & kReplied) != 0) {
    data.Replied = NewReplied;
    ChangeBits &= ~kReplied;
  }
  if ((ChangeBits & kForwarded) != 0) {
    data.Forwarded = NewForwarded;
    ChangeBits &= ~kForwarded;
  }
  // State and text share one bit, so a change that sets only the state also replaces the old text
  // with NewFlagText, empty or not.
  if ((ChangeBits & kFlag) != 0) {
    data.FlagState = NewFlagState;
    data.FlagText = NewFlagText;
    ChangeBits &= ~kFlag;
  }
  if ((ChangeBits & kHidden) != 0) {
    data.Hidden = NewHidden;
    ChangeBits &= ~kHidden;
  }
  if ((ChangeBits & kReceiptHandled) != 0) {
    data.ReceiptHandled = NewReceiptHandled;
    ChangeBits &= ~kReceiptHandled;
  }
  return ChangeBits;
}

bool IsMessageUnread(const VaulderMessage& header, const VaulderMessagePrivateData& private_data,
                     const std::string& user_name) {
  if (header.Sender == user_name) return false;
  return private_data.Unread;
}

bool IsReceiptDue(const VaulderMessage& header, const VaulderMessageMetadata& metadata,
                  const VaulderMessagePrivateData& private_data, const std::string& user_name,
                  MessageUserSource& users, int32_t key_expiry_months, platform::Clock& clock) {
  // The tests on stored values come first, so users are looked up only for a message that could
  // still owe a receipt.
  if (!metadata.ReadReceiptRequested || private_data.ReceiptHandled) return false;
  if (header.Sender == user_name) return false;
  std::unique_ptr<vaulder_user> sender;
  // A lookup can succeed and still yield no user, when the name is unknown, so both results are
  // checked before the pointer is used.
  if (!users.GetUser(header.Sender, sender) || sender == nullptr) return false;
  return sender->is_enabled() && sender->has_usable_key(key_expiry_months, clock);
}

namespace vaulder_app {

std::unique_ptr<vaulder_serialized_object> MakeMessageClassObject(uint32_t class_tag) {
  switch (class_tag) {
    case VaulderMessage::kClassTag:
      return VaulderMessage::build();
    case VaulderMessageMetadata::kClassTag:
      return VaulderMessageMetadata::build();
    case VaulderMessageVersionMetadata::kClassTag:
      return VaulderMessageVersionMetadata::build();
    case VaulderMessagePrivateData::kClassTag:
      return VaulderMessagePrivateData::build();
    case CMsgState::kClassTag:
      return CMsgState::build();
    default:
      return nullptr;
  }
}

}  // namespace vaulder_app
