// transport_package_codec: pieces sealed as encrypted packages under the transport session
// key, and opened again.
//
// The package is the crypto manager's encrypted package (engine/crypto/encrypted_package.h),
// unsalted, with the package counter as its sequence number:
//   u32 LE total length | u8 format (level; 0x80 when the data is a zlib stream) | 16-byte IV
//   | HMAC (M bytes) over the encrypted part and the u64 LE counter
//   | AES-CBC( u8 P | P random bytes | u32 LE piece length | data )
// Pieces of at most 128 bytes are stored as they are; longer pieces become a zlib stream
// (RFC 1950). The codec keeps one deflate and one inflate state for the connection instead
// of building them per package, and for a message whose first piece did not shrink it writes
// the later pieces as zlib streams of one stored block (RFC 1951 section 3.2.4): the same
// format, without the cost of deflating data that does not compress.
//
// Opening refuses anything that is not such a package of at most one piece: the claimed piece
// length is checked against the piece limit before anything is inflated, and inflation never
// writes past the piece buffer.
//
// Threads: one codec belongs to one connection and is used under that connection's lock.
#ifndef ENGINE_TRANSPORT_TRANSPORT_PACKAGE_CODEC_H
#define ENGINE_TRANSPORT_TRANSPORT_PACKAGE_CODEC_H

#include <zlib.h>

#include <cstdint>

#include "engine/crypto/crypto_manager.h"

namespace vaulder {
// The largest package on the stream, length field included.
inline constexpr uint32_t kMaximumPackageSize = 8192;
}  // namespace vaulder

namespace vaulder {

class transport_package_codec {
 public:
  using key_reference =
      vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data>;

  explicit transport_package_codec(vaulder_crypto_manager& crypto_manager);
  ~transport_package_codec();
  transport_package_codec(const transport_package_codec&) = delete;
  transport_package_codec& operator=(const transport_package_codec&) = delete;

  // Seals `length` (1..4096) piece bytes into `out` (room for kMaximumPackageSize bytes) and
  // answers the package length. `stored_only` skips deflating; `shrank` tells whether
  // deflating made the data smaller (false when it was not tried).
  uint32_t seal(const key_reference& key, uint64_t sequence, const uint8_t* piece, uint32_t length,
                bool stored_only, uint8_t* out, bool& shrank);

  // Opens the package of `length` bytes in `package` (decrypted in place, so the caller wipes
  // it) into `piece` (room for 4096 bytes). False after one log line naming the failed check.
  [[nodiscard]] bool open(const key_reference& key, uint64_t sequence, uint8_t* package,
                          uint32_t length, uint8_t* piece, uint32_t& piece_length);

 private:
  // zlib's memory, wiped before it is freed.
  static void* Allocate(void* opaque, unsigned items, unsigned size);
  static void Free(void* opaque, void* block);
  // The zlib stream of the piece, deflated or as one stored block; answers its length.
  uint32_t deflate_into(const uint8_t* piece, uint32_t length, uint8_t* out, uint32_t room);
  static uint32_t store_into(const uint8_t* piece, uint32_t length, uint8_t* out);
  // A stream in store_into's form: copied into `piece`, `valid` telling whether its check
  // holds; false (nothing copied) for any other stream.
  [[nodiscard]] static bool copy_stored(const uint8_t* data, uint32_t length, uint8_t* piece,
                                        uint32_t expected, bool& valid);
  [[nodiscard]] bool inflate_into(const uint8_t* data, uint32_t length, uint8_t* piece,
                                  uint32_t expected, int& code);

  vaulder_crypto_manager& crypto_manager_;
  z_stream deflater_{};
  z_stream inflater_{};
  bool deflater_ready_ = false;
  bool inflater_ready_ = false;
  uint8_t scratch_[vaulder::kMaximumPackageSize];
};

}  // namespace vaulder

#endif  // ENGINE_TRANSPORT_TRANSPORT_PACKAGE_CODEC_H
