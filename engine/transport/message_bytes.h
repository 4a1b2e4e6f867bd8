// message_bytes: the byte array of one queued or partly received message.
//
// Like ClearBuffer it wipes what it held before its storage goes back, but it wipes only the
// bytes it was given (its size), not the whole reserved room: a receive item reserves the
// length its first piece claims, up to 64 MiB, and room never written holds nothing to wipe
// (touching it would only fault the pages in).
#ifndef ENGINE_TRANSPORT_MESSAGE_BYTES_H
#define ENGINE_TRANSPORT_MESSAGE_BYTES_H

#include <cstdint>

namespace vaulder {

class message_bytes {
 public:
  message_bytes() = default;
  ~message_bytes();
  message_bytes(const message_bytes&) = delete;
  message_bytes& operator=(const message_bytes&) = delete;

  // Room for at least n bytes, keeping the contents (the old storage is wiped and freed).
  void Preallocate(uint32_t n);
  // Appends n bytes; the room must be there (a broken invariant otherwise).
  void Append(const uint8_t* bytes, uint32_t n);

  uint8_t* GetData() { return data_; }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }
  uint32_t GetCapacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = 0;
};

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_MESSAGE_BYTES_H
