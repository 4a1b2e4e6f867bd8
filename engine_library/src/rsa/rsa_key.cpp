/*
 * Converts RSA key records to their length-prefixed bytes and back. FieldWriter and FieldReader
 * each walk a span with one running offset. The writer checks no bounds, so the write functions
 * must compare the whole length with the output first; the reader checks before each field, and
 * the read functions reset the record on failure so that no half-read key remains.
 */
#include "rsa/rsa_key.h"

#include <array>

#include "core/byte_order.h"
#include "quillon.h"

namespace quillon::rsa {
namespace {

using math::BigInt;
using quillon::core::load_le16;
using quillon::core::load_le32;
using quillon::core::store_le16;
using quillon::core::store_le32;

// Sequential writer and reader of the length-prefixed number fields.
class FieldWriter {
 public:
  explicit FieldWriter(std::span<uint8_t> out) noexcept : out_(out) {}
  void u32(uint32_t v) noexcept {
    store_le32(out_.data() + at_, v);
    at_ += 4;
  }
  void number(const BigInt& v) noexcept {
    const size_t len = v.byte_length();
    // The cast keeps only 16 bits, so callers must have refused numbers longer than
    // kMaxFieldBytes.
    store_le16(out_.data() + at_, static_cast<uint16_t>(len));
    (void)v.to_bytes(out_.subspan(at_ + 2, len));
    at_ += 2 + len;
  }

 private:
  std::span<uint8_t> out_;
  size_t at_ = 0;
};

class FieldReader {
 public:
  explicit FieldReader(std::span<const uint8_t> in) noexcept : in_(in) {}
  [[nodiscard]] bool u32(uint32_t& v) noexcept {
    // at_ never passes the end of in_, so this subtraction cannot wrap.
    if (in_.size() - at_ < 4) return false;
    v = load_le32(in_.data() + at_);
    at_ += 4;
    return true;
  }
  [[nodiscard]] bool number(BigInt& v) noexcept {
    if (in_.size() - at_ < 2) return false;
    const size_t len = load_le16(in_.data() + at_);
    if (in_.size() - at_ - 2 < len) return false;
    // The offset moves only after the number has been accepted.
    if (!v.set_bytes(in_.subspan(at_ + 2, len))) return false;
    at_ += 2 + len;
    return true;
  }

 private:
  std::span<const uint8_t> in_;
  size_t at_ = 0;
};

constexpr size_t kMaxFieldBytes = 0xFFFF;

// This order is the serialised order for both the length and the writer. read_private_form keeps
// its own list, which must match it.
std::array<const BigInt*, 7> private_numbers(const PrivateKey& k) noexcept {
  return {&k.n, &k.d, &k.p, &k.q, &k.dp, &k.dq, &k.qinv};
}

}  // namespace

PublicKey PrivateKey::public_key() const noexcept {
  PublicKey pub;
  pub.e = e;
  pub.n = n;
  return pub;
}

void PrivateKey::clear() noexcept {
  e = 0;
  n.clear();
  d.clear();
  p.clear();
  q.clear();
  dp.clear();
  dq.clear();
  qinv.clear();
  // The contexts and the blinding pair belong to the old modulus; a fresh cache has prepared
  // false, so the next private operation rebuilds them.
  cache = PrivateKeyCache();
}

size_t public_form_length(const PublicKey& key) noexcept { return 6 + key.n.byte_length(); }

bool write_public_form(const PublicKey& key, std::span<uint8_t> out) noexcept {
  if (key.n.byte_length() > kMaxFieldBytes || out.size() < public_form_length(key)) return false;
  FieldWriter w(out);
  w.u32(key.e);
  w.number(key.n);
  return true;
}

int32_t read_public_form(std::span<const uint8_t> in, PublicKey& out) noexcept {
  FieldReader r(in);
  out = PublicKey();
  if (!r.u32(out.e) || !r.number(out.n)) {
    out = PublicKey();
    return QN_BAD_ARGUMENT;
  }
  return QN_OK;
}

size_t private_form_length(const PrivateKey& key) noexcept {
  size_t total = 4;
  // With n and d of 256 bytes and the other five numbers of 128, the total is 4 + 7 · 2 + 512 +
  // 640 = 1170.
  for (const BigInt* v : private_numbers(key)) total += 2 + v->byte_length();
  return total;
}

bool write_private_form(const PrivateKey& key, std::span<uint8_t> out) noexcept {
  if (out.size() < private_form_length(key)) return false;
  // All lengths are checked before the first write, so a refusal leaves out untouched.
  for (const BigInt* v : private_numbers(key)) {
    if (v->byte_length() > kMaxFieldBytes) return false;
  }
  FieldWriter w(out);
  w.u32(key.e);
  for (const BigInt* v : private_numbers(key)) w.number(*v);
  return true;
}

int32_t read_private_form(std::span<const uint8_t> in, PrivateKey& out) noexcept {
  FieldReader r(in);
  out.clear();
  bool ok = r.u32(out.e);
  for (BigInt* v : {&out.n, &out.d, &out.p, &out.q, &out.dp, &out.dq, &out.qinv}) {
    // After the first failure the short circuit reads no further fields.
    ok = ok && r.number(*v);
  }
  if (!ok) {
    out.clear();
    return QN_BAD_ARGUMENT;
  }
  return QN_OK;
}

}  // namespace quillon::rsa
