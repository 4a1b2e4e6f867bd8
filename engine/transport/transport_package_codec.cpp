/*
 * Turns one transport piece into an encrypted package and back. seal picks the data form (plain,
 * deflated or a zlib stored block), puts the pad and the piece length before it, encrypts in place
 * and then computes the MAC over the ciphertext and the sequence number. open checks sizes and MAC
 * first, and only then decrypts and unpacks. Both sides must pass the same key and sequence,
 * because the sequence is not carried in the package. The zlib states and the scratch buffer are
 * reused from call to call, so calls on one codec must not overlap.
 */
#include "engine/transport/transport_package_codec.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/adler32.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/secure_memory.h"
#include "engine/crypto/encrypted_package.h"
#include "engine/serialization/byte_order.h"
#include "engine/transport/message_queue.h"

namespace vaulder {
namespace {

constexpr char kSeal[] = "transport_package_codec::seal";
constexpr char kOpenFailure[] = "transport_package_codec::open: can't unwrap package: ";
// The random pad bytes lie between these two fields and are counted separately.
constexpr uint32_t kClearPrefix = 1 + 4;  // u8 pad length, u32 data length
// RFC 1950: CMF 0x78 (deflate, 32 KiB window), FLG 0x01 (fastest level, check bits).
constexpr uint8_t kZlibStoredHeader[2] = {0x78, 0x01};
// RFC 1951 section 3.2.4: BFINAL 1, BTYPE 00, then LEN and NLEN.
constexpr uint32_t kStoredOverhead = 2 + 1 + 4 + 4;

// The format byte needs the level, but the key is asked only for its digest size, so the level is
// found by comparing sizes. A size that fits none of the levels 0 to 2 is fatal.
uint32_t LevelOfMacSize(int32_t mac_size) {
  for (uint32_t level = 0; level < 3; ++level) {
    if (vaulder::PackageMacSize(level) == static_cast<uint32_t>(mac_size)) return level;
  }
  VAULDER_FATAL(kSeal);
}

// Looks at all n bytes without an early exit, so the time taken does not tell where the first
// difference is.
bool SameBytes(const uint8_t* a, const uint8_t* b, uint32_t n) {
  uint8_t difference = 0;
  for (uint32_t i = 0; i < n; ++i) difference |= static_cast<uint8_t>(a[i] ^ b[i]);
  return difference == 0;
}

// True for n = 0, so a caller with a possibly empty range must test for that itself.
bool AllZero(const uint8_t* bytes, uint32_t n) {
  uint8_t any = 0;
  for (uint32_t i = 0; i < n; ++i) any |= bytes[i];
  return any == 0;
}

// Returns false in every case, so that open can log and fail in one statement.
bool Refuse(const char* reason) {
  vaulder::WriteLogLine(std::string(kOpenFailure) + reason);
  return false;
}

void Mac(vaulder_crypto_manager& m, const transport_package_codec::key_reference& key,
         const uint8_t* data, uint32_t length, uint64_t sequence, ClearBuffer& out) {
  vaulder_crypto_manager::reference<vaulder_crypto_manager::hmac_context_data> hmac;
  m.initialize_hmac(key, hmac);
  m.hmac_chunk(hmac, data, length);
  // The sequence follows the data as eight little-endian bytes. The same ciphertext under another
  // sequence number thus gets another MAC, and a repeated or reordered package fails to open.
  uint8_t counter[8];
  vaulder::byte_order::store_le64(counter, sequence);
  m.hmac_chunk(hmac, counter, sizeof(counter));
  m.finalize_hmac(hmac, out);
}

}  // namespace

transport_package_codec::transport_package_codec(vaulder_crypto_manager& crypto_manager)
    : crypto_manager_(crypto_manager) {}

transport_package_codec::~transport_package_codec() {
  // The end calls are made only for states that were set up; they release zlib's memory through
  // Free, which wipes it.
  if (deflater_ready_) deflateEnd(&deflater_);
  if (inflater_ready_) inflateEnd(&inflater_);
  vaulder::secure_wipe(scratch_, sizeof(scratch_));
}

void* transport_package_codec::Allocate(void*, unsigned items, unsigned size) {
  const size_t n = static_cast<size_t>(items) * size;
  // zlib passes no size when it frees, so the size is kept just ahead of the block: with an 8-byte
  // size_t, 2 items of 100 bytes take 208 bytes, and zlib gets the address 8 bytes in.
  auto* block = static_cast<uint8_t*>(std::malloc(n + sizeof(size_t)));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &n, sizeof(n));
  return block + sizeof(size_t);
}

void transport_package_codec::Free(void*, void* block) {
  // Steps back to the address malloc returned; both the stored size and free depend on it.
  uint8_t* start = static_cast<uint8_t*>(block) - sizeof(size_t);
  size_t n = 0;
  std::memcpy(&n, start, sizeof(n));
  vaulder::secure_wipe(start, n + sizeof(size_t));
  std::free(start);
}

uint32_t transport_package_codec::deflate_into(const uint8_t* piece, uint32_t length, uint8_t* out,
                                               uint32_t room) {
  // The state is built on first use. Later calls only reset it, which keeps its memory but drops
  // the earlier piece's history, so each stream can be inflated on its own.
  if (!deflater_ready_) {
    deflater_.zalloc = Allocate;
    deflater_.zfree = Free;
    if (deflateInit(&deflater_, Z_DEFAULT_COMPRESSION) != Z_OK) VAULDER_FATAL(kSeal);
    deflater_ready_ = true;
  } else if (deflateReset(&deflater_) != Z_OK) {
    VAULDER_FATAL(kSeal);
  }
  deflater_.next_in = const_cast<Bytef*>(piece);
  deflater_.avail_in = length;
  deflater_.next_out = out;
  deflater_.avail_out = room;
  // The whole piece goes through in one call, so room must hold the finished stream; any result
  // but Z_STREAM_END is fatal.
  const int result = deflate(&deflater_, Z_FINISH);
  if (result != Z_STREAM_END) VAULDER_FATAL_CODE(kSeal, result);
  return static_cast<uint32_t>(deflater_.total_out);
}

// RFC 1950 around one RFC 1951 stored block: header, BFINAL/BTYPE, LEN, NLEN, the bytes, the
// big-endian adler32 of the bytes.
uint32_t transport_package_codec::store_into(const uint8_t* piece, uint32_t length, uint8_t* out) {
  std::memcpy(out, kZlibStoredHeader, 2);
  out[2] = 0x01;
  vaulder::byte_order::store_le16(out + 3, static_cast<uint16_t>(length));
  // NLEN is the one's complement of LEN: for 300 bytes (0x012C) the two fields are 2C 01 D3 FE.
  // The length has to fit 16 bits, which the piece limit ensures.
  vaulder::byte_order::store_le16(out + 5, static_cast<uint16_t>(~length));
  std::memcpy(out + 7, piece, length);
  const uint32_t check = vaulder::Adler32(1, piece, length);
  vaulder::byte_order::store_be32(out + 7 + length, check);
  return length + kStoredOverhead;
}

uint32_t transport_package_codec::seal(const key_reference& key, uint64_t sequence,
                                       const uint8_t* piece, uint32_t length, bool stored_only,
                                       uint8_t* out, bool& shrank) {
  // An empty or oversized piece is a caller's error and fatal, not a reported failure.
  if (length == 0 || length > kPieceCapacity) VAULDER_FATAL(kSeal);
  const int32_t mac_size = crypto_manager_.get_expected_hmac_digest_size(key);
  const uint32_t offset = vaulder::kPackageHeaderSize + static_cast<uint32_t>(mac_size);
  uint8_t format = static_cast<uint8_t>(LevelOfMacSize(mac_size));
  shrank = false;
  // The data goes straight to its place after the clear prefix and the pad, which depend on
  // its length: a deflated stream is made in scratch_ first, a stored one written in place
  // once its length (known in advance) has fixed the pad.
  uint32_t n = length;
  const uint8_t* deflated = nullptr;
  if (length > vaulder::kPackageCompressionThreshold) {
    format |= vaulder::kPackageCompressed;
    // Starts from the stored block's size, which is also the upper limit for accepting a deflated
    // stream.
    n = length + kStoredOverhead;
    if (!stored_only) {
      const uint32_t size = deflate_into(piece, length, scratch_, sizeof(scratch_));
      // shrank compares with the piece itself, while the choice below compares with the stored
      // form. A 1000-byte piece deflated to 1005 has not shrunk, yet is still used because a
      // stored block would take 1011.
      shrank = size < length;
      if (size <= n) {
        n = size;
        deflated = scratch_;
      }
    }
  }
  // Fills up to whole AES blocks. For 100 plain bytes, 105 % 16 is 9, so the pad is 7 and the
  // encrypted part 112; a sum already divisible by 16 gets no pad.
  const uint32_t pad = (16 - (kClearPrefix + n) % 16) % 16;
  const uint32_t encrypted = kClearPrefix + pad + n;
  const uint32_t total = offset + encrypted;
  if (total > kMaximumPackageSize) VAULDER_FATAL(kSeal);

  vaulder::byte_order::store_le32(out, total);
  out[4] = format;
  uint8_t* part = out + offset;
  // IV and pad bytes in one draw; neither may be all zero.
  uint8_t random[vaulder::kPackageIvSize + 16];
  // A short pad does come out as zero now and then, and both are then drawn again. The pad > 0
  // test is needed because AllZero is true for an empty range and the loop would never end.
  do {
    crypto_manager_.make_pseudorandom_bytes(vaulder::kPackageIvSize + pad, true, random);
  } while (AllZero(random, vaulder::kPackageIvSize) ||
           (pad > 0 && AllZero(random + vaulder::kPackageIvSize, pad)));
  std::memcpy(out + 5, random, vaulder::kPackageIvSize);
  part[0] = static_cast<uint8_t>(pad);
  std::memcpy(part + 1, random + vaulder::kPackageIvSize, pad);
  // This is the length of the original piece, not of the zlib stream, so the opener can check it
  // before inflating.
  vaulder::byte_order::store_le32(part + 1 + pad, length);
  uint8_t* data = part + kClearPrefix + pad;
  if (deflated != nullptr) {
    std::memcpy(data, deflated, n);
    vaulder::secure_wipe(scratch_, n);
  } else if (format & vaulder::kPackageCompressed) {
    store_into(piece, length, data);
  } else {
    std::memcpy(data, piece, length);
  }

  // The IV has to be copied from random before the wipe below clears it.
  ClearBuffer iv;
  iv.Set(random, vaulder::kPackageIvSize);
  vaulder::secure_wipe(random, sizeof(random));
  vaulder_crypto_manager::reference<vaulder_crypto_manager::aes_context_data> aes;
  crypto_manager_.initialize_aes_encrypt(key, iv, aes);
  crypto_manager_.encrypt_aes_chunk(aes, part, encrypted, part);
  aes.reset();
  ClearBuffer mac;
  // Must follow the encryption, since the MAC covers the ciphertext and open verifies it before
  // decrypting.
  Mac(crypto_manager_, key, part, encrypted, sequence, mac);
  // The encrypted part begins right after the room reserved for the MAC, so a longer digest would
  // overwrite its start.
  if (mac.GetSize() != static_cast<uint32_t>(mac_size)) VAULDER_FATAL(kSeal);
  std::memcpy(out + vaulder::kPackageHeaderSize, mac.GetData(), mac.GetSize());
  return total;
}

// The stream as store_into makes it (the header, one final stored block of exactly the claimed
// length, the check, nothing after it) is copied and checked here; inflate would read it the
// same way, only slower. Any other stream is left to inflate: false.
bool transport_package_codec::copy_stored(const uint8_t* data, uint32_t length, uint8_t* piece,
                                          uint32_t expected, bool& valid) {
  // The length test comes first: it guarantees the 11 bytes of framing that the later reads index.
  if (length != expected + kStoredOverhead || data[0] != kZlibStoredHeader[0] ||
      data[1] != kZlibStoredHeader[1] || data[2] != 0x01 ||
      vaulder::byte_order::load_le16(data + 3) != expected ||
      vaulder::byte_order::load_le16(data + 5) != static_cast<uint16_t>(~expected)) {
    return false;
  }
  std::memcpy(piece, data + 7, expected);
  // A wrong checksum still returns true, with valid false: the form matched, so inflate need not
  // be tried. The copied bytes are in piece by then, and the caller has to wipe them.
  valid =
      vaulder::byte_order::load_be32(data + 7 + expected) == vaulder::Adler32(1, piece, expected);
  return true;
}

bool transport_package_codec::inflate_into(const uint8_t* data, uint32_t length, uint8_t* piece,
                                           uint32_t expected, int& code) {
  // Set up on first use and reset afterwards, like the deflater.
  if (!inflater_ready_) {
    inflater_.zalloc = Allocate;
    inflater_.zfree = Free;
    if (inflateInit(&inflater_) != Z_OK) VAULDER_FATAL("transport_package_codec::open");
    inflater_ready_ = true;
  } else if (inflateReset(&inflater_) != Z_OK) {
    VAULDER_FATAL("transport_package_codec::open");
  }
  inflater_.next_in = const_cast<Bytef*>(data);
  inflater_.avail_in = length;
  inflater_.next_out = piece;
  // Room for exactly the claimed length, so inflate cannot write beyond it.
  inflater_.avail_out = expected;
  // Input and output room are handed over whole, so only Z_STREAM_END counts as success. A stream
  // may end early with fewer bytes; open finds that through total_out.
  code = inflate(&inflater_, Z_FINISH);
  // A stream that wants more room than the claimed length has more data than it claims.
  if (code == Z_BUF_ERROR && inflater_.avail_out == 0) code = Z_DATA_ERROR;
  return code == Z_STREAM_END;
}

bool transport_package_codec::open(const key_reference& key, uint64_t sequence, uint8_t* package,
                                   uint32_t length, uint8_t* piece, uint32_t& piece_length) {
  // Cleared first, so a refused package reports a length of zero.
  piece_length = 0;
  // The MAC size comes from the key, not from the level in the format byte.
  const uint32_t mac_size =
      static_cast<uint32_t>(crypto_manager_.get_expected_hmac_digest_size(key));
  // The checks run in the order of the fields, each one proving that the bytes read next are
  // there.
  if (length < 4) return Refuse("missing package size");
  if (vaulder::byte_order::load_le32(package) != length) return Refuse("invalid package size");
  if (length < 5) return Refuse("missing format");
  const uint8_t format = package[4];
  if ((format & vaulder::kPackageLevelMask) > 2) return Refuse("invalid format");
  if (length < vaulder::kPackageHeaderSize) return Refuse("missing initialization vector");
  if (length < vaulder::kPackageHeaderSize + mac_size) return Refuse("missing hmac");
  const uint32_t offset = vaulder::kPackageHeaderSize + mac_size;
  const bool salted = (format & vaulder::kPackageSalted) != 0;
  // The subtraction cannot wrap, as the check above ensured length >= offset. seal never sets the
  // salt flag, but a salted package is accepted here.
  if (salted && length - offset < vaulder::kPackageSaltSize) return Refuse("missing salt");
  const uint32_t encrypted = length - offset;
  if (encrypted == 0 || encrypted % 16 != 0) return Refuse("invalid encrypted buffer size");
  uint8_t* part = package + offset;
  ClearBuffer mac;
  Mac(crypto_manager_, key, part, encrypted, sequence, mac);
  // The size test guards the comparison, which reads mac_size bytes from both sides. Until this
  // point the package is unchanged; decryption then overwrites its encrypted part.
  if (mac.GetSize() != mac_size ||
      !SameBytes(mac.GetData(), package + vaulder::kPackageHeaderSize, mac_size)) {
    return Refuse("invalid hmac");
  }
  ClearBuffer iv;
  iv.Set(package + 5, vaulder::kPackageIvSize);
  vaulder_crypto_manager::reference<vaulder_crypto_manager::aes_context_data> aes;
  crypto_manager_.initialize_aes_decrypt(key, iv, aes);
  crypto_manager_.decrypt_aes_chunk(aes, part, encrypted, part);
  aes.reset();

  // at walks the decrypted part and never passes encrypted, so the subtractions below cannot wrap.
  // With 112 bytes and a pad of 7 it goes 1, 8, 12 and leaves 100 bytes of data.
  uint32_t at = salted ? vaulder::kPackageSaltSize : 0;
  if (at >= encrypted) return Refuse("missing pad");
  const uint32_t pad = part[at++];
  if (encrypted - at < pad) return Refuse("missing pad data");
  at += pad;
  if (encrypted - at < 4) return Refuse("invalid encrypted buffer size");
  const uint32_t data_length = vaulder::byte_order::load_le32(part + at);
  at += 4;
  // Bounds the claimed length by the piece buffer before anything is copied or inflated into it.
  if (at == encrypted || data_length == 0 || data_length > kPieceCapacity) {
    return Refuse("invalid data size");
  }
  const uint8_t* data = part + at;
  const uint32_t stored = encrypted - at;
  bool stored_valid = false;
  if ((format & vaulder::kPackageCompressed) != 0 &&
      copy_stored(data, stored, piece, data_length, stored_valid)) {
    if (!stored_valid) {
      // The copy was made before its checksum was compared, so the rejected bytes are cleared. The
      // logged code is the one inflate gives for a bad checksum.
      vaulder::secure_wipe(piece, data_length);
      return Refuse(("uncompress error (" + std::to_string(Z_DATA_ERROR) + ")").c_str());
    }
  } else if ((format & vaulder::kPackageCompressed) != 0) {
    int code = Z_OK;
    if (!inflate_into(data, stored, piece, data_length, code)) {
      // inflate may have written part of the piece before it failed.
      vaulder::secure_wipe(piece, data_length);
      return Refuse(("uncompress error (" + std::to_string(code) + ")").c_str());
    }
    // Catches a valid stream that ends short, such as one claiming 200 bytes and yielding 150.
    if (inflater_.total_out != data_length) {
      vaulder::secure_wipe(piece, data_length);
      return Refuse("unexpected data size");
    }
  } else {
    // Plain data must fill the rest of the part exactly, which also keeps the copy within it.
    if (stored != data_length) return Refuse("invalid non-compressed buffer size");
    std::memcpy(piece, data, data_length);
  }
  piece_length = data_length;
  return true;
}

}  // namespace vaulder
