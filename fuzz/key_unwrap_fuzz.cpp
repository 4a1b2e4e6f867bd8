// Key unwrap and unpadding on arbitrary bytes, as login and key import meet them in stored
// blobs and exported keys.
//
// Input: byte 0 picks the wrap type (16, 32, 64, 128) and an integrity value (default or
// the next 8 bytes), byte 1 the key length (0..40), then the key, then the wrapped data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "api/wrap_data.h"
#include "fuzz_target.h"
#include "quillon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(size + 8);
  uint32_t out_length = 0;
  static_cast<void>(QN_unpad(data, static_cast<uint32_t>(size), out.data(), &out_length));

  if (size < 2) return 0;
  static const uint32_t kTypes[] = {16, 32, 64, 128};
  const uint32_t type = kTypes[data[0] & 3];
  const bool own_integrity = (data[0] & 4) != 0;
  const uint32_t key_length = data[1] % 41u;
  std::size_t at = 2;
  const uint8_t* integrity = nullptr;
  if (own_integrity) {
    if (size - at < 8) return 0;
    integrity = data + at;
    at += 8;
  }
  if (size - at < key_length) return 0;
  const uint8_t* key = data + at;
  at += key_length;

  QN_Callback_Table table{};
  static_cast<void>(QN_LoadDefaultCallbackFunctions(&table, nullptr));
  const auto length = static_cast<int32_t>(size - at);
  if (quillon::api::unwrap_data(type, key, key_length, data + at, length, integrity, &table,
                                out.data()) == QN_OK) {
    std::vector<uint8_t> plain(out.size());
    static_cast<void>(
        QN_unpad(out.data(), static_cast<uint32_t>(length - 8), plain.data(), &out_length));
  }
  return 0;
}
