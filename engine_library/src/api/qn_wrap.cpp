// QN_wrapData and the library's key unwrap: the RFC 3394-style wrap of cipher/key_wrap.h
// with the work buffer taken from the caller's callback table.
#include <cstring>

#include "api/wrap_data.h"
#include "cipher/key_wrap.h"
#include "core/export_guard.h"

namespace {

using quillon::cipher::kWrapBlockSize;
using quillon::cipher::WrapCipher;

// A work buffer from the caller's table, wiped before it goes back.
class WorkBuffer {
 public:
  WorkBuffer(std::uint32_t size, const QN_Callback_Table* table)
      : bytes_(static_cast<std::uint8_t*>(QN_malloc(size, table))), size_(size), table_(table) {}
  ~WorkBuffer() {
    if (bytes_ == nullptr) return;
    explicit_bzero(bytes_, size_);
    QN_free(bytes_, table_);
  }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  [[nodiscard]] std::uint8_t* get() const { return bytes_; }

 private:
  std::uint8_t* bytes_;
  std::uint32_t size_;
  const QN_Callback_Table* table_;
};

// The cipher of a wrap type, wiped on every way out.
struct ScopedWrapCipher {
  WrapCipher cipher;
  ~ScopedWrapCipher() { cipher.wipe(); }
};

}  // namespace

namespace quillon::api {

std::int32_t unwrap_data(std::uint32_t wrap_type, const std::uint8_t* key, std::uint32_t key_length,
                         const std::uint8_t* wrapped, std::int32_t length,
                         const std::uint8_t* integrity, const QN_Callback_Table* table,
                         std::uint8_t* out) {
  if (length < 0 || length % kWrapBlockSize != 0) return QN_BAD_ARGUMENT;
  if (!cipher::valid_wrap_type(wrap_type)) return QN_BAD_ARGUMENT;
  if (length < static_cast<std::int32_t>(2 * kWrapBlockSize)) return QN_OUT_OF_MEMORY;
  if (key == nullptr || wrapped == nullptr || out == nullptr) return QN_NULL_POINTER;
  const auto size = static_cast<std::uint32_t>(length);
  WorkBuffer work(size, table);
  if (work.get() == nullptr) return QN_OUT_OF_MEMORY;
  ScopedWrapCipher scoped;
  if (const std::int32_t status = scoped.cipher.init(wrap_type, key, key_length, true);
      status != QN_OK) {
    return status;
  }
  std::memcpy(work.get(), wrapped, size);
  if (!cipher::unwrap_blocks(scoped.cipher, integrity, work.get(), size / kWrapBlockSize - 1)) {
    return QN_UNWRAP_INTEGRITY_MISMATCH;
  }
  std::memcpy(out, work.get() + kWrapBlockSize, size - kWrapBlockSize);
  return QN_OK;
}

}  // namespace quillon::api

extern "C" {

// Checks, in order: data length negative or not a multiple of 8 (7), unknown wrap type (7),
// no data (8), null key or out (4097), memory (8), AES key length (27) or TDES key not 24
// bytes (7).
QN_API int32_t QN_wrapData(uint32_t wrap_type, const uint8_t* key, uint32_t key_length,
                           const uint8_t* data, int32_t data_length, const uint8_t* integrity,
                           const QN_Callback_Table* table, uint8_t* out) {
  return quillon::core::guarded([&]() -> std::int32_t {
    if (data_length < 0 || data_length % kWrapBlockSize != 0) return QN_BAD_ARGUMENT;
    if (!quillon::cipher::valid_wrap_type(wrap_type)) return QN_BAD_ARGUMENT;
    if (data == nullptr || data_length == 0) return QN_OUT_OF_MEMORY;
    if (key == nullptr || out == nullptr) return QN_NULL_POINTER;
    const auto size = static_cast<std::uint32_t>(data_length) + kWrapBlockSize;
    WorkBuffer work(size, table);
    if (work.get() == nullptr) return QN_OUT_OF_MEMORY;
    ScopedWrapCipher scoped;
    if (const std::int32_t status = scoped.cipher.init(wrap_type, key, key_length, false);
        status != QN_OK) {
      return status;
    }
    std::memcpy(work.get() + kWrapBlockSize, data, static_cast<std::size_t>(data_length));
    quillon::cipher::wrap_blocks(scoped.cipher, integrity, work.get(),
                                 static_cast<std::size_t>(data_length) / kWrapBlockSize);
    std::memcpy(out, work.get(), size);
    return QN_OK;
  });
}

}  // extern "C"
