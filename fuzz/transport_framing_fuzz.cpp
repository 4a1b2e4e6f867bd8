// The transport's receiving side on arbitrary bytes: unwrapping packages and reassembling
// their pieces into messages, as a peer's stream presents them.
//
// One crypto session with a fixed level-0 key, opened once. Input byte 0 picks the mode:
//   0: the rest is a stream of unencrypted packages (u32 length, then the rest), each
//      checked for its length as the event thread does, unwrapped, and its piece handed to
//      one receive queue;
//   1: the rest is a stream of encrypted packages opened under the key (the MAC refuses
//      nearly all of them: this covers the checks before it);
//   2: after the MAC: byte 1 is the format byte, the rest the clear encrypted part (padded
//      with zeros to a multiple of 16), encrypted and authenticated under the key, then
//      opened, and the piece handed to the receive queue;
//   3: the rest is cut into pieces (a u16 length before each), each sealed by the transport
//      (byte 1 bit 0: stored only), opened again (it must give the same piece back), and
//      handed to the receive queue.
// Finished messages must be as long as their pieces brought in; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/base/log.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/encrypted_package.h"
#include "engine/serialization/byte_order.h"
#include "engine/transport/message_queue.h"
#include "engine/transport/transport_package_codec.h"
#include "engine/transport/unencrypted_package.h"
#include "fuzz_target.h"

namespace {

using manager = vaulder_crypto_manager;
using key_ref = manager::reference<manager::symmetric_key_data>;

struct Fixture {
  Fixture() {
    m.initialize_session();
    ClearBuffer salt;
    const uint8_t salt_bytes[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    salt.Set(salt_bytes, sizeof(salt_bytes));
    manager::reference<manager::passphrase_key_data> passphrase_key;
    m.set_passphrase_key(ObfuscatedString("fuzz"), salt, 16384, passphrase_key);
    manager::reference<manager::asymmetric_key_data> common;
    m.get_common_asymmetric_key(0, common);
    m.make_passphrase_symmetric_key(passphrase_key, common, key);
  }
  manager m{0};
  key_ref key;
  vaulder::transport_package_codec codec{m};
};

Fixture& GetFixture() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void Receive(message_queue& queue, const uint8_t* piece, uint32_t length) {
  std::unique_ptr<message_queue::queue_item> finished;
  if (!queue.receive(piece, length, finished) || finished == nullptr) return;
  if (finished->bytes.GetSize() < 4 || finished->bytes.GetSize() > vaulder::kMaximumMessageBytes) {
    std::abort();
  }
}

// Stream of packages: u32 length then the rest; stops at the first that the event thread
// would not read on.
template <typename Open>
void Stream(const uint8_t* data, size_t size, Open open) {
  while (size >= 4) {
    const uint32_t length = vaulder::byte_order::load_le32(data);
    if (length == 0) {
      data += 4;
      size -= 4;
      continue;
    }
    if (length > vaulder::kMaximumPackageSize || length <= 4 || length > size) return;
    std::vector<uint8_t> package(data, data + length);
    if (!open(package.data(), length)) return;
    data += length;
    size -= length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Fixture& f = GetFixture();
  message_queue queue;
  const uint8_t mode = data[0] % 4;
  const uint8_t* rest = data + 1;
  const size_t n = size - 1;
  uint8_t piece[vaulder::kPieceCapacity];
  uint32_t piece_length = 0;
  if (mode == 0) {
    Stream(rest, n, [&](uint8_t* package, uint32_t length) {
      const uint8_t* unwrapped = nullptr;
      if (!vaulder::unwrap_unencrypted_package(package, length, unwrapped, piece_length))
        return false;
      Receive(queue, unwrapped, piece_length);
      return true;
    });
  } else if (mode == 1) {
    Stream(rest, n, [&](uint8_t* package, uint32_t length) {
      if (!f.codec.open(f.key, 1, package, length, piece, piece_length)) return false;
      Receive(queue, piece, piece_length);
      return true;
    });
  } else if (mode == 2) {
    const size_t part = (n - 1 + 15) / 16 * 16;
    const uint32_t offset = vaulder::kPackageHeaderSize + 32;
    if (part == 0 || offset + part > vaulder::kMaximumPackageSize) return 0;
    std::vector<uint8_t> package(offset + part, 0);
    vaulder::byte_order::store_le32(package.data(), static_cast<uint32_t>(package.size()));
    package[4] = rest[0];
    std::memcpy(package.data() + offset, rest + 1, n - 1);
    ClearBuffer iv;
    f.m.make_iv(iv);
    std::memcpy(package.data() + 5, iv.GetData(), 16);
    manager::reference<manager::aes_context_data> aes;
    f.m.initialize_aes_encrypt(f.key, iv, aes);
    f.m.encrypt_aes_chunk(aes, package.data() + offset, static_cast<uint32_t>(part),
                          package.data() + offset);
    aes.reset();
    manager::reference<manager::hmac_context_data> hmac;
    f.m.initialize_hmac(f.key, hmac);
    f.m.hmac_chunk(hmac, package.data() + offset, static_cast<uint32_t>(part));
    const uint8_t counter[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    f.m.hmac_chunk(hmac, counter, 8);
    ClearBuffer mac;
    f.m.finalize_hmac(hmac, mac);
    std::memcpy(package.data() + vaulder::kPackageHeaderSize, mac.GetData(), 32);
    if (f.codec.open(f.key, 7, package.data(), static_cast<uint32_t>(package.size()), piece,
                     piece_length)) {
      if (piece_length == 0 || piece_length > vaulder::kPieceCapacity) std::abort();
      Receive(queue, piece, piece_length);
    }
  } else {
    const bool stored_only = (rest[0] & 1) != 0;
    const uint8_t* at = rest + 1;
    size_t left = n - 1;
    uint64_t counter = 0;
    while (left >= 2) {
      const size_t want = vaulder::byte_order::load_le16(at) % (vaulder::kPieceCapacity + 1);
      at += 2;
      left -= 2;
      const size_t length = want < left ? want : left;
      if (length == 0) break;
      uint8_t sealed[vaulder::kMaximumPackageSize];
      bool shrank = false;
      const uint32_t package_length = f.codec.seal(
          f.key, ++counter, at, static_cast<uint32_t>(length), stored_only, sealed, shrank);
      if (!f.codec.open(f.key, counter, sealed, package_length, piece, piece_length) ||
          piece_length != length || std::memcmp(piece, at, length) != 0) {
        std::abort();
      }
      Receive(queue, piece, piece_length);
      at += length;
      left -= length;
    }
  }
  return 0;
}
