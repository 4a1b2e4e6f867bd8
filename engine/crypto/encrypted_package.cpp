#include "engine/crypto/encrypted_package.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"

namespace {

constexpr const char kWrap[] = "vaulder_crypto_manager::wrap_package";
constexpr const char kUnwrapPrefix[] =
    "vaulder_crypto_manager::unwrap_package: can't unwrap package: ";

void PutU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* in) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(in[i]) << (8 * i);
  return value;
}

void PutU64(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool Refuse(ClearBuffer& data, const std::string& reason) {
  data.Clear();
  WriteLogLine(std::string(kUnwrapPrefix) + reason);
  return false;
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
  PutU32(out, static_cast<uint32_t>(total));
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
  PutU32(p, length);
  p += 4;
  if (n > 0) std::memcpy(p, stored, n);

  key.encrypt(iv, encrypted, e);
  uint8_t sequence_bytes[8];
  PutU64(sequence_bytes, sequence);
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
  if (GetU32(package) != length) return Refuse(data, "invalid package size");
  if (length < 5) return Refuse(data, "missing format");
  const uint8_t format = package[4];
  if ((format & kPackageLevelMask) > 2) return Refuse(data, "invalid format");
  const bool salted = (format & kPackageSalted) != 0;
  const bool compressed = (format & kPackageCompressed) != 0;
  if (length - 5 < kPackageIvSize) return Refuse(data, "missing initialization vector");
  if (length - kPackageHeaderSize < mac_size) return Refuse(data, "missing hmac");
  const uint32_t e = length - kPackageHeaderSize - mac_size;
  if (salted && e < kPackageSaltSize) return Refuse(data, "missing salt");
  if (e % 16 != 0) return Refuse(data, "invalid encrypted buffer size");

  const uint8_t* encrypted = package + kPackageHeaderSize + mac_size;
  uint8_t sequence_bytes[8];
  PutU64(sequence_bytes, sequence);
  ClearBuffer computed;
  computed.SetSize(mac_size);
  key.mac(encrypted, e, sequence_bytes, computed.GetData());
  ClearBuffer stored;
  stored.Set(package + kPackageHeaderSize, mac_size);
  if (computed != stored) return Refuse(data, "invalid hmac");

  // Only authenticated bytes reach the decryption; the clear text lives in `work` only,
  // which wipes itself on every path out.
  ClearBuffer work;
  work.Set(encrypted, e);
  key.decrypt(package + 5, work.GetData(), e);
  const uint8_t* p = work.GetData();
  uint32_t left = e;
  if (salted) {
    p += kPackageSaltSize;
    left -= kPackageSaltSize;
  }
  if (left < 1) return Refuse(data, "missing pad");
  const uint32_t pad = *p++;
  --left;
  if (left < pad) return Refuse(data, "missing pad data");
  p += pad;
  left -= pad;
  if (left < 4) return Refuse(data, "invalid encrypted buffer size");
  const uint32_t data_length = GetU32(p);
  p += 4;
  left -= 4;
  if (left == 0) return Refuse(data, "invalid data size");

  if (compressed) {
    // One spare byte so that a zero data length still hands zlib a real buffer.
    data.SetSize(data_length == UINT32_MAX ? data_length : data_length + 1);
    uLongf produced = data_length;
    const int result = uncompress(data.GetData(), &produced, p, left);
    if (result != Z_OK) return Refuse(data, StringPrintf("uncompress error (%d)", result));
    if (produced != data_length) return Refuse(data, "unexpected data size");
    data.SetSize(data_length);
    return true;
  }
  if (left != data_length) return Refuse(data, "invalid non-compressed buffer size");
  data.Set(p, left);
  return true;
}
