// Version contents in chunks: the client uploads the encrypted datastream of a new version
// chunk by chunk (66/67) and downloads the missing parts of several versions of one object
// in one request (68/69). Uploads and downloads each have a pending request of their own in
// the engine client, matched by request id.
//
// Members after the request id (and, in responses, success and error text), in this order
// (buffers are embedded ClearBuffers, tag 89):
//   66 msg_cr_upload_object_version_chunk     object owned vaulder_object (tag 15), chunk
//                                             ClearBuffer
//   67 msg_sr_upload_object_version_chunk     object timestamp varint64, audit time time
//   68 msg_cr_download_object_version_chunks  object id varint64, version ids array of
//                                             varint32, offsets array of varint64, lengths
//                                             array of varint32 (one position per version,
//                                             oldest first)
//   69 msg_sr_download_object_version_chunks  chunk data ClearBuffer: the requested bytes of
//                                             every version, in request order
#ifndef ENGINE_MESSAGES_CHUNK_MESSAGES_H
#define ENGINE_MESSAGES_CHUNK_MESSAGES_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/messages/msg.h"
#include "engine/records/object.h"
#include "engine/secure/clear_buffer.h"

class msg_cr_upload_object_version_chunk : public vaulder::message_of_type<66> {
 public:
  // The chunk's bytes. A request that msg::recv read refers to the received message's own
  // bytes, which live only while the message is handled; one read any other way, or built to
  // be sent, holds them in `chunk`.
  const uint8_t* chunk_bytes() const { return borrowed_ != nullptr ? borrowed_ : chunk.GetData(); }
  uint32_t chunk_size() const { return borrowed_ != nullptr ? borrowed_size_ : chunk.GetSize(); }

  std::unique_ptr<vaulder_object> object;  // never null once read
  ClearBuffer chunk;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;

 private:
  const uint8_t* borrowed_ = nullptr;
  uint32_t borrowed_size_ = 0;
};

class msg_sr_upload_object_version_chunk
    : public vaulder::message_of_type<67, vaulder::msg_response> {
 public:
  int64_t object_timestamp = 0;
  int64_t audit_time = 0;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;
};

class msg_cr_download_object_version_chunks : public vaulder::message_of_type<68> {
 public:
  // The bytes a full answer carries: the sum of the lengths.
  uint64_t get_requested_size() const;

  uint64_t object_id = 0;
  std::vector<int32_t> version_ids;
  std::vector<int64_t> offsets;
  std::vector<uint32_t> lengths;

 protected:
  void bufferize_members(vaulder_serializer& serializer) override;
};

class msg_sr_download_object_version_chunks
    : public vaulder::message_of_type<69, vaulder::msg_response> {
 public:
  // True unless a successful answer carries another number of bytes than `request` asked
  // for; the handler cuts the data at the request's lengths. A failed answer is not looked
  // at.
  [[nodiscard]] bool fits(const msg_cr_download_object_version_chunks& request) const;

  // The chunks' bytes, in the request's order. An answer that msg::recv read refers to the
  // received message's own bytes (a piece is not copied before it is stored): they live only
  // while the message is handled, and nothing may keep the pointer longer. An answer read any
  // other way, or built to be sent, holds them in `chunk_data`.
  const uint8_t* chunk_bytes() const {
    return borrowed_ != nullptr ? borrowed_ : chunk_data.GetData();
  }
  uint32_t chunk_size() const {
    return borrowed_ != nullptr ? borrowed_size_ : chunk_data.GetSize();
  }

  ClearBuffer chunk_data;

 protected:
  void bufferize_answer(vaulder_serializer& serializer) override;

 private:
  const uint8_t* borrowed_ = nullptr;
  uint32_t borrowed_size_ = 0;
};

#endif  // ENGINE_MESSAGES_CHUNK_MESSAGES_H
