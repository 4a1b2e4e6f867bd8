#include "engine/crypto/encrypted_package.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/serialization/byte_order.h"

namespace vaulder {

namespace {

constexpr const char kWrap[] = "vaulder_crypto_manager::wrap_package";
constexpr const char kUnwrapPrefix[] =
    "vaulder_crypto_manager::unwrap_package: can't unwrap package: ";

// Deflate codes at best 258 bytes in two bits (RFC 1951 section 3.2.5: length code 285 and
// a distance code, each one bit long in a dynamic block), so n stream bytes never inflate
// to more than 1032 n bytes.
constexpr uint64_t kZlibMaximumExpansion = 1032;
// Inflated bytes are moved to the caller's buffer in pieces of this size.
constexpr uint32_t kInflateChunk = 64 * 1024;

bool Refuse(ClearBuffer& data, const std::string& reason) {
  data.Clear();
  WriteLogLine(std::string(kUnwrapPrefix) + reason);
  return false;
}

// Inflates `length` bytes of a zlib stream that claims `claimed` bytes of data into `data`.
//
// The claim comes from the package's writer, so nothing is sized from it alone: a claim
// beyond what the stream could possibly hold is refused before any allocation, and the
// output buffer grows only as inflated bytes arrive. The result codes are those zlib's
// uncompress() gives for an output buffer of exactly `claimed` bytes: -5 when the stream
// holds more than that, -3 when it is corrupt or ends early.
bool Inflate(const uint8_t* stream, uint32_t length, uint32_t claimed, ClearBuffer& data) {
  if (claimed > static_cast<uint64_t>(length) * kZlibMaximumExpansion) {
    return Refuse(data, "unexpected data size");
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return Refuse(data, "uncompress error (-4)");
  z.next_in = const_cast<Bytef*>(stream);
  z.avail_in = length;
  ClearBuffer chunk;
  chunk.SetSize(std::clamp(claimed, 1u, kInflateChunk));
  int result = Z_OK;
  while (result == Z_OK) {
    const uint32_t room = claimed - data.GetSize();
    z.next_out = chunk.GetData();
    z.avail_out = std::min(room, chunk.GetSize());
    const uInt offered = z.avail_out;
    result = inflate(&z, Z_NO_FLUSH);
    const uint32_t produced = offered - z.avail_out;
    if (produced > 0) {
      if (data.GetCapacity() - data.GetSize() < produced) {
        const uint64_t doubled = 2 * static_cast<uint64_t>(data.GetCapacity()) + produced;
        data.Preallocate(static_cast<uint32_t>(doubled < claimed ? doubled : claimed));
      }
      data.Append(chunk.GetData(), produced);
    }
  }
  inflateEnd(&z);
  if (result == Z_NEED_DICT || (result == Z_BUF_ERROR && data.GetSize() < claimed)) {
    result = Z_DATA_ERROR;
  }
  if (result != Z_STREAM_END) return Refuse(data, StringPrintf("uncompress error (%d)", result));
  if (data.GetSize() != claimed) return Refuse(data, "unexpected data size");
  return true;
}

}  // namespace

uint32_t PackageMacSize(uint32_t level) {
  switch (level) {
    case 0:
      return 32;
    case 1:
      return 48;
    case 2:
      return 64;
    default:
      return 0;
  }
}

void WrapPackage(package_key& key, bool compress, bool salted, uint64_t sequence,
                 const uint8_t* data, uint32_t length, ClearBuffer& package) {
  const bool compressing = compress && length > kPackageCompressionThreshold;
  const uint32_t level = key.level();
  if (level > kPackageLevelMask) VAULDER_FATAL_CODE(kWrap, static_cast<int32_t>(level));
  const uint32_t mac_size = PackageMacSize(level);
  if (mac_size == 0) VAULDER_FATAL_CODE(kWrap, static_cast<int32_t>(level));
  const uint8_t format = static_cast<uint8_t>(level | (compressing ? kPackageCompressed : 0) |
                                              (salted ? kPackageSalted : 0));

  // Only a compressed package needs a working copy: the zlib stream, whose length fixes the
  // pad length in front of it. Data stored as it is goes straight into the package.
  ClearBuffer work;
  const uint8_t* stored = data;
  uint32_t n = length;
  if (compressing) {
    const uint64_t work_size = (static_cast<uint64_t>(length) * 101 + 99) / 100 + 120;
    if (work_size > UINT32_MAX) VAULDER_FATAL(kWrap);
    work.SetSize(static_cast<uint32_t>(work_size));
    uLongf produced = work.GetSize();
    const int result = compress2(work.GetData(), &produced, data, length, Z_DEFAULT_COMPRESSION);
    if (result != Z_OK) VAULDER_FATAL_CODE(kWrap, result);
    n = static_cast<uint32_t>(produced);
    stored = work.GetData();
  }

  uint8_t iv[kPackageIvSize];
  key.random(iv, kPackageIvSize, true);

  const uint32_t salt_size = salted ? kPackageSaltSize : 0;
  const uint32_t pad = (16 - (salt_size + 5 + n) % 16) % 16;
  const uint64_t encrypted_size = static_cast<uint64_t>(salt_size) + 1 + pad + 4 + n;
  const uint64_t total = kPackageHeaderSize + mac_size + encrypted_size;
  if (total > UINT32_MAX || encrypted_size % 16 != 0) VAULDER_FATAL(kWrap);
  const uint32_t e = static_cast<uint32_t>(encrypted_size);

  package.Clear();
  package.SetSize(static_cast<uint32_t>(total));
  uint8_t* out = package.GetData();
  byte_order::store_le32(out, static_cast<uint32_t>(total));
  out[4] = format;
  std::memcpy(out + 5, iv, kPackageIvSize);
  std::memset(out + kPackageHeaderSize, 0, mac_size);
  uint8_t* encrypted = out + kPackageHeaderSize + mac_size;
  uint8_t* p = encrypted;
  if (salted) {
    key.random(p, kPackageSaltSize, true);
    p += kPackageSaltSize;
  }
  *p++ = static_cast<uint8_t>(pad);
  if (pad > 0) key.random(p, pad, true);
  p += pad;
  byte_order::store_le32(p, length);
  p += 4;
  if (n > 0) std::memcpy(p, stored, n);

  key.encrypt(iv, encrypted, e);
  uint8_t sequence_bytes[8];
  byte_order::store_le64(sequence_bytes, sequence);
  key.mac(encrypted, e, sequence_bytes, out + kPackageHeaderSize);
  explicit_bzero(iv, sizeof iv);
}

bool UnwrapPackage(package_key& key, uint64_t sequence, const uint8_t* package, uint32_t length,
                   ClearBuffer& data) {
  data.Clear();
  const uint32_t mac_size = PackageMacSize(key.level());
  if (mac_size == 0) {
    VAULDER_FATAL_CODE("vaulder_crypto_manager::unwrap_package", static_cast<int32_t>(key.level()));
  }
  if (length < 4) return Refuse(data, "missing package size");
  if (byte_order::load_le32(package) != length) return Refuse(data, "invalid package size");
  if (length < 5) return Refuse(data, "missing format");
  const uint8_t format = package[4];
  if ((format & kPackageLevelMask) > 2) return Refuse(data, "invalid format");
  const bool salted = (format & kPackageSalted) != 0;
  const bool compressed = (format & kPackageCompressed) != 0;
  if (length - 5 < kPackageIvSize) return Refuse(data, "missing initialization vector");
  if (length - kPackageHeaderSize < mac_size) return Refuse(data, "missing hmac");
  const uint32_t e = length - kPackageHeaderSize - mac_size;
  const uint32_t salt_size = salted ? kPackageSaltSize : 0;
  if (e < salt_size) return Refuse(data, "missing salt");
  if (e % 16 != 0) return Refuse(data, "invalid encrypted buffer size");

  const uint8_t* encrypted = package + kPackageHeaderSize + mac_size;
  uint8_t sequence_bytes[8];
  byte_order::store_le64(sequence_bytes, sequence);
  ClearBuffer computed;
  computed.SetSize(mac_size);
  key.mac(encrypted, e, sequence_bytes, computed.GetData());
  ClearBuffer stored;
  stored.Set(package + kPackageHeaderSize, mac_size);
  if (computed != stored) return Refuse(data, "invalid hmac");

  // An authenticated package with nothing behind its salt has no pad byte to read, and the
  // engine refuses an empty decryption as a broken call: that must not reach it, since any
  // member who shares a key with us can send such a package.
  if (e == salt_size) return Refuse(data, "missing pad");

  // Only authenticated bytes reach the decryption; the clear text lives in `work` only,
  // which wipes itself on every path out.
  ClearBuffer work;
  work.Set(encrypted, e);
  key.decrypt(package + 5, work.GetData(), e);
  const uint8_t* p = work.GetData() + salt_size;
  uint32_t left = e - salt_size;
  const uint32_t pad = *p++;
  --left;
  if (left < pad) return Refuse(data, "missing pad data");
  p += pad;
  left -= pad;
  if (left < 4) return Refuse(data, "invalid encrypted buffer size");
  const uint32_t data_length = byte_order::load_le32(p);
  p += 4;
  left -= 4;
  if (left == 0) return Refuse(data, "invalid data size");

  if (compressed) return Inflate(p, left, data_length, data);
  if (left != data_length) return Refuse(data, "invalid non-compressed buffer size");
  data.Set(p, left);
  return true;
}

}  // namespace vaulder
