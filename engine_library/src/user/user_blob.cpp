/*
 * Reads and builds the two layers of a user blob: the outer header, salt and wrapped part, and the
 * inner record under the wrap. Opening goes through parse_blob_header, open_blob with the caller's
 * key, then parse_inner_record on the unwrapped bytes. Sealing goes through write_inner_record and
 * seal_blob, with inner_record_length and blob_length giving the buffer sizes beforehand. Parsed
 * structures own nothing and point into the caller's bytes, so those must outlive them.
 */
#include "user/user_blob.h"

#include <cstring>

#include "core/byte_order.h"
#include "core/method_tables.h"
#include "keys/key_wrapping.h"
#include "keys/public_key_blob.h"
#include "quillon.h"

namespace quillon::user {
namespace {

// Reads fields front to back; every take() is checked against what remains.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t length) : p_(data), left_(length) {}
  // A refused take leaves the position and *field as they were. Taking 0 bytes succeeds even at
  // the end and yields the current position.
  [[nodiscard]] bool take(std::size_t n, const std::uint8_t** field) {
    if (n > left_) return false;
    *field = p_;
    p_ += n;
    left_ -= n;
    return true;
  }
  [[nodiscard]] bool u8(std::uint32_t* v) {
    const std::uint8_t* f = nullptr;
    if (!take(1, &f)) return false;
    *v = f[0];
    return true;
  }
  [[nodiscard]] bool u16(std::uint32_t* v) {
    const std::uint8_t* f = nullptr;
    if (!take(2, &f)) return false;
    *v = core::load_le16(f);
    return true;
  }
  [[nodiscard]] std::size_t left() const { return left_; }

 private:
  const std::uint8_t* p_;
  std::size_t left_;
};

constexpr std::size_t kU16 = 2;

}  // namespace

std::int32_t parse_blob_header(const std::uint8_t* blob, std::size_t length, BlobHeader* out) {
  if (length < kBlobHeaderLength) return QN_BAD_ARGUMENT;
  const std::uint8_t size_code = core::blob_wrap_size_code(blob[0]);
  if (core::key_length(size_code) == 0) return QN_BAD_ARGUMENT;
  const std::size_t salt_length = blob[1];
  // The subtraction cannot wrap after the first check. Five bytes with a salt length of 200 leave
  // 3 < 200 and are refused.
  if (length - kBlobHeaderLength < salt_length) return QN_BAD_ARGUMENT;
  const std::size_t wrapped_length = length - kBlobHeaderLength - salt_length;
  // One block is the integrity value and the padded record fills at least one more, so 16 bytes is
  // the shortest wrapped part.
  if (wrapped_length % cipher::kWrapBlockSize != 0 || wrapped_length < 2 * cipher::kWrapBlockSize) {
    return QN_BAD_ARGUMENT;
  }
  *out = BlobHeader{size_code,
                    core::blob_hash_id(blob[0]),
                    blob + kBlobHeaderLength,
                    static_cast<std::uint32_t>(salt_length),
                    blob + kBlobHeaderLength + salt_length,
                    static_cast<std::uint32_t>(wrapped_length)};
  return QN_OK;
}

std::int32_t parse_inner_record(const std::uint8_t* data, std::size_t length, InnerRecord* out) {
  Reader in(data, length);
  std::uint32_t method = 0;
  std::uint32_t role = 0;
  if (!in.u8(&method) || !in.u8(&role)) return QN_BAD_ARGUMENT;
  // Filled locally and copied out at the end, so a refused record leaves *out untouched.
  InnerRecord r{};
  r.method_id = static_cast<std::uint8_t>(method);
  r.role = static_cast<std::uint8_t>(role);
  r.family = core::method_family(method);
  if (r.family == core::kFamilyEcc) {
    std::uint32_t l = 0;
    std::uint32_t p = 0;
    static_cast<void>(core::ecc_key_lengths(method, &l, &p));
    if (!in.take(l, &r.private_key) || !in.take(p, &r.public_field)) return QN_BAD_ARGUMENT;
    r.private_length = l;
    r.public_field_length = p;
  } else if (r.family == core::kFamilyRsa) {
    std::uint32_t l1 = 0;
    std::uint32_t l2 = 0;
    if (!in.u16(&l1) || !in.take(l1, &r.private_key)) return QN_BAD_ARGUMENT;
    r.private_length = l1;
    const std::uint8_t* l2_field = nullptr;
    // Taking nothing marks where the L2 field starts, so that public_field can include its two
    // length bytes.
    if (!in.take(0, &l2_field) || !in.u16(&l2)) return QN_BAD_ARGUMENT;
    const std::uint8_t* part = nullptr;
    if (l2 != core::public_key_part_length(method) || !in.take(l2, &part)) {
      return QN_BAD_ARGUMENT;
    }
    // The modulus length inside the key must agree with L2: for method 200, L2 is 70, the modulus
    // starts at 6, and the field must say 64.
    if (core::load_le16(part + keys::kRsaModulusLengthOffset) != l2 - keys::kRsaModulusOffset) {
      return QN_BAD_ARGUMENT;
    }
    r.public_field = l2_field;
    r.public_field_length = l2 + kU16;
  } else {
    return QN_UNKNOWN_METHOD;
  }
  std::uint32_t n = 0;
  if (!in.u8(&n) || !in.take(n, &r.seed) || in.left() != 0) return QN_BAD_ARGUMENT;
  r.seed_length = n;
  *out = r;
  return QN_OK;
}

std::size_t inner_record_length(const InnerRecord& f) {
  // The RSA public field already counts its u16, the private one does not. An RSA-512 record with
  // a 300-byte key and a 20-byte seed takes 2 + 302 + 72 + 1 + 20 = 397 bytes.
  const std::size_t private_field =
      f.family == core::kFamilyRsa ? f.private_length + kU16 : f.private_length;
  return 2 + private_field + f.public_field_length + 1 + f.seed_length;
}

// For the record to parse back, an RSA private_length must fit 16 bits and seed_length 8 bits,
// because the casts keep only the low bits.
void write_inner_record(const InnerRecord& f, std::uint8_t* out) {
  *out++ = f.method_id;
  *out++ = f.role;
  if (f.family == core::kFamilyRsa) {
    core::store_le16(out, static_cast<std::uint16_t>(f.private_length));
    out += kU16;
  }
  std::memcpy(out, f.private_key, f.private_length);
  out += f.private_length;
  std::memcpy(out, f.public_field, f.public_field_length);
  out += f.public_field_length;
  *out++ = static_cast<std::uint8_t>(f.seed_length);
  // An empty seed may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (f.seed_length != 0) std::memcpy(out, f.seed, f.seed_length);
}

std::size_t blob_length(std::size_t salt_length, std::size_t inner_length) {
  // A 143-byte record pads to 144 and wraps to 152, so with a 32-byte salt the blob has 186 bytes.
  return kBlobHeaderLength + salt_length + keys::wrapped_length(inner_length);
}

std::int32_t seal_blob(std::uint8_t size_code, std::uint8_t hash_id, const std::uint8_t* salt,
                       std::size_t salt_length, const std::uint8_t* blob_key,
                       const std::uint8_t* inner, std::size_t inner_length, std::uint8_t* out) {
  const std::uint32_t key_length = core::key_length(size_code);
  if (key_length == 0 || salt_length > kMaxSaltLength) return QN_BAD_ARGUMENT;
  out[0] = core::blob_header(size_code, hash_id);
  out[1] = static_cast<std::uint8_t>(salt_length);
  if (salt_length != 0) std::memcpy(out + kBlobHeaderLength, salt, salt_length);
  return keys::pad_and_wrap(size_code, blob_key, key_length, inner, inner_length,
                            out + kBlobHeaderLength + salt_length);
}

std::int32_t open_blob(const BlobHeader& header, const std::uint8_t* blob_key, std::uint8_t* work,
                       std::size_t* inner_length) {
  return keys::unwrap_and_unpad(header.size_code, blob_key, core::key_length(header.size_code),
                                header.wrapped, header.wrapped_length, work, work, inner_length);
}

}  // namespace quillon::user
