/*
 * Implements signed integers of bounded size as a sign and a magnitude in a fixed array of 64-bit
 * limbs, least significant first. Methods rely on three rules: limbs from size_ upwards are zero,
 * the top used limb is non-zero, and zero is not negative; trim() restores the last two after a
 * computation. A result too large for the array keeps its low limbs and sets overflow_, which
 * arithmetic passes on from operands to results. Addition and subtraction meet in add_signed(),
 * while /, % and mod() all go through divmod().
 */
#include "math/bigint.h"

#include <string.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "math/limbs.h"

namespace quillon::math {

namespace {

using limbs::u128;

// The -1 for other characters lets set_hex() check the whole text before it writes a limb.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Wipes a work array on scope exit.
template <size_t N>
struct Scratch {
  uint64_t v[N];
  Scratch() noexcept { std::memset(v, 0, sizeof v); }
  ~Scratch() { explicit_bzero(v, sizeof v); }
};

}  // namespace

BigInt::BigInt() noexcept { std::memset(limb_, 0, sizeof limb_); }

BigInt::BigInt(const BigInt& other) noexcept
    : size_(other.size_), negative_(other.negative_), overflow_(other.overflow_) {
  std::memcpy(limb_, other.limb_, other.size_ * sizeof(uint64_t));
  // The member array starts uninitialised here, so the unused limbs must be zeroed for set_bit()
  // and clear() to work later.
  std::memset(limb_ + size_, 0, (kMaxLimbs - size_) * sizeof(uint64_t));
}

BigInt& BigInt::operator=(const BigInt& other) noexcept {
  if (this == &other) return *this;
  std::memcpy(limb_, other.limb_, other.size_ * sizeof(uint64_t));
  // Assigning 2 limbs over 5 wipes limbs 2 to 4, which keeps everything above size_ zero.
  if (size_ > other.size_) explicit_bzero(limb_ + other.size_, (size_ - other.size_) * 8);
  size_ = other.size_;
  negative_ = other.negative_;
  overflow_ = other.overflow_;
  return *this;
}

BigInt::~BigInt() { clear(); }

// Wiping size_ limbs is enough because those above are already zero.
void BigInt::clear() noexcept {
  explicit_bzero(limb_, size_ * sizeof(uint64_t));
  size_ = 0;
  negative_ = false;
  overflow_ = false;
}

// compare_abs() decides by size_ first, so a leading zero limb would make a number look larger
// than it is.
void BigInt::trim() noexcept {
  while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
  if (size_ == 0) negative_ = false;
}

// Growing exposes limbs that are already zero. n must not exceed kMaxLimbs, and the result is not
// trimmed.
void BigInt::resize_zeroing(size_t n) noexcept {
  if (n < size_) explicit_bzero(limb_ + n, (size_ - n) * sizeof(uint64_t));
  size_ = static_cast<uint32_t>(n);
}

BigInt BigInt::from_u64(uint64_t v) noexcept {
  BigInt r;
  r.limb_[0] = v;
  r.size_ = v ? 1 : 0;
  return r;
}

BigInt BigInt::from_i64(int64_t v) noexcept {
  // Negating as unsigned keeps the smallest int64_t defined: it gives the magnitude 2^63.
  BigInt r = from_u64(v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v));
  r.negative_ = v < 0;
  return r;
}

BigInt BigInt::power_of_two(size_t k) noexcept {
  BigInt r;
  r.set_bit(k);
  return r;
}

BigInt BigInt::from_limbs(std::span<const uint64_t> in) noexcept {
  BigInt r;
  size_t n = in.size();
  while (n > 0 && in[n - 1] == 0) --n;
  // Leading zero limbs are dropped before this test, so long zero-padded input does not count as
  // overflow.
  if (n > kMaxLimbs) {
    r.overflow_ = true;
    n = kMaxLimbs;
  }
  if (n != 0) std::memcpy(r.limb_, in.data(), n * sizeof(uint64_t));
  r.size_ = static_cast<uint32_t>(n);
  // After a cut to kMaxLimbs the new top limb may be zero, so size_ has to be settled again.
  r.trim();
  return r;
}

// Reads big-endian bytes, skipping leading zeros. When the rest is too long it returns false and
// leaves the value zero.
bool BigInt::set_bytes(std::span<const uint8_t> in) noexcept {
  clear();
  size_t start = 0;
  while (start < in.size() && in[start] == 0) ++start;
  size_t len = in.size() - start;
  if (len > kMaxLimbs * 8) return false;
  for (size_t i = 0; i < len; ++i) {
    // With 9 bytes, the first has bit_pos 64 and lands at the bottom of limb 1.
    size_t bit_pos = (len - 1 - i) * 8;
    limb_[bit_pos / 64] |= static_cast<uint64_t>(in[start + i]) << (bit_pos % 64);
  }
  size_ = static_cast<uint32_t>((len + 7) / 8);
  trim();
  return true;
}

// Takes an optional minus sign, then an optional 0x prefix, so "-0x1F" is -31. A refused text,
// such as "0x" alone, leaves the value zero.
bool BigInt::set_hex(std::string_view text) noexcept {
  clear();
  bool neg = false;
  if (!text.empty() && text.front() == '-') {
    neg = true;
    text.remove_prefix(1);
  }
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  size_t digits = text.size();
  for (char c : text) {
    if (hex_value(c) < 0) return false;
  }
  size_t first = 0;
  while (first < digits && text[first] == '0') ++first;
  if ((digits - first) > kMaxLimbs * 16) return false;
  for (size_t i = first; i < digits; ++i) {
    size_t bit_pos = (digits - 1 - i) * 4;
    limb_[bit_pos / 64] |= static_cast<uint64_t>(hex_value(text[i])) << (bit_pos % 64);
  }
  size_ = static_cast<uint32_t>((digits - first + 15) / 16);
  negative_ = neg;
  trim();
  return true;
}

// Writes the magnitude big-endian to the front of out, without the sign. Returns 0 and writes
// nothing if out is too short.
size_t BigInt::to_bytes(std::span<uint8_t> out) const noexcept {
  size_t len = byte_length();
  if (out.size() < len) return 0;
  for (size_t i = 0; i < len; ++i) {
    size_t bit_pos = (len - 1 - i) * 8;
    out[i] = static_cast<uint8_t>(limb_[bit_pos / 64] >> (bit_pos % 64));
  }
  return len;
}

// Pads on the left: a 3-byte value in an 8-byte span follows five zero bytes.
bool BigInt::to_bytes_padded(std::span<uint8_t> out) const noexcept {
  size_t len = byte_length();
  if (out.size() < len) return false;
  size_t pad = out.size() - len;
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(pad), uint8_t{0});
  to_bytes(out.subspan(pad));
  return true;
}

std::string BigInt::to_hex() const {
  if (size_ == 0) return "0";
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  if (negative_) s.push_back('-');
  // Rounding up to whole digits avoids leading zeros: 9 bits give 3 digits.
  size_t nibbles = (bit_length() + 3) / 4;
  for (size_t i = nibbles; i-- > 0;) {
    s.push_back(kDigits[(limb_[i / 16] >> ((i % 16) * 4)) & 0xF]);
  }
  return s;
}

size_t BigInt::bit_length() const noexcept {
  if (size_ == 0) return 0;
  // Two limbs with a top limb of 1 give 64 + (64 - 63) = 65.
  return (size_ - 1) * 64 + (64 - static_cast<size_t>(std::countl_zero(limb_[size_ - 1])));
}

bool BigInt::test_bit(size_t i) const noexcept {
  if (i / 64 >= size_) return false;
  return ((limb_[i / 64] >> (i % 64)) & 1) != 0;
}

void BigInt::set_bit(size_t i) noexcept {
  if (i >= kMaxBits) {
    overflow_ = true;
    return;
  }
  limb_[i / 64] |= uint64_t{1} << (i % 64);
  // Limbs skipped between the old and the new top need no clearing, as they are zero already.
  if (i / 64 >= size_) size_ = static_cast<uint32_t>(i / 64 + 1);
}

BigInt BigInt::abs() const noexcept {
  BigInt r(*this);
  r.negative_ = false;
  return r;
}

BigInt BigInt::operator-() const noexcept {
  BigInt r(*this);
  r.negate();
  return r;
}

void BigInt::negate() noexcept {
  if (size_ != 0) negative_ = !negative_;
}

int BigInt::compare_abs(const BigInt& a, const BigInt& b) noexcept {
  if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
  return limbs::cmp(a.limb_, b.limb_, a.size_);
}

int BigInt::compare(const BigInt& a, const BigInt& b) noexcept {
  if (a.negative_ != b.negative_) return a.negative_ ? -1 : 1;
  int c = compare_abs(a, b);
  // For two negative numbers the larger magnitude is the smaller value: -5 sorts before -3.
  return a.negative_ ? -c : c;
}

void BigInt::add_magnitudes(const BigInt& a, const BigInt& b, BigInt& r) noexcept {
  const BigInt& big = a.size_ >= b.size_ ? a : b;
  const BigInt& small = a.size_ >= b.size_ ? b : a;
  uint64_t carry = limbs::add(r.limb_, big.limb_, small.limb_, small.size_);
  for (size_t i = small.size_; i < big.size_; ++i) {
    uint64_t s = big.limb_[i] + carry;
    // The sum wraps only when the limb is all ones and a carry comes in; it is then 0, below the
    // carry.
    carry = s < carry ? 1 : 0;
    r.limb_[i] = s;
  }
  size_t n = big.size_;
  if (carry) {
    if (n < kMaxLimbs) {
      r.limb_[n++] = carry;
    } else {
      r.overflow_ = true;
    }
  }
  r.size_ = static_cast<uint32_t>(n);
}

// Needs |a| >= |b|, which add_signed() establishes; a final borrow would be dropped.
void BigInt::sub_magnitudes(const BigInt& a, const BigInt& b, BigInt& r) noexcept {
  uint64_t borrow = limbs::sub(r.limb_, a.limb_, b.limb_, b.size_);
  for (size_t i = b.size_; i < a.size_; ++i) {
    uint64_t d = a.limb_[i] - borrow;
    borrow = (a.limb_[i] < borrow) ? 1 : 0;
    r.limb_[i] = d;
  }
  r.size_ = a.size_;
}

BigInt BigInt::add_signed(const BigInt& a, const BigInt& b, bool negate_b) noexcept {
  BigInt r;
  // Subtraction flips the sign of b, except for zero, which stays non-negative. For 3 - 5 the
  // signs then differ and |b| is larger, so the result is 5 - 3 with b's sign, -2.
  bool b_neg = negate_b ? !b.negative_ && b.size_ != 0 : b.negative_;
  if (a.negative_ == b_neg) {
    add_magnitudes(a, b, r);
    r.negative_ = a.negative_;
  } else if (compare_abs(a, b) >= 0) {
    sub_magnitudes(a, b, r);
    r.negative_ = a.negative_;
  } else {
    sub_magnitudes(b, a, r);
    r.negative_ = b_neg;
  }
  r.overflow_ = r.overflow_ || a.overflow_ || b.overflow_;
  r.trim();
  return r;
}

BigInt operator+(const BigInt& a, const BigInt& b) noexcept {
  return BigInt::add_signed(a, b, false);
}

BigInt operator-(const BigInt& a, const BigInt& b) noexcept {
  return BigInt::add_signed(a, b, true);
}

BigInt operator*(const BigInt& a, const BigInt& b) noexcept {
  BigInt r;
  r.overflow_ = a.overflow_ || b.overflow_;
  if (a.size_ == 0 || b.size_ == 0) return r;
  size_t n = a.size_ + b.size_;
  if (n <= BigInt::kMaxLimbs) {
    limbs::mul(r.limb_, a.limb_, a.size_, b.limb_, b.size_);
    r.size_ = static_cast<uint32_t>(n);
  } else {
    // The sizes may add up to one limb too many while the product still fits, so it is formed at
    // double width and only non-zero upper limbs count as overflow.
    Scratch<2 * BigInt::kMaxLimbs> wide;
    limbs::mul(wide.v, a.limb_, a.size_, b.limb_, b.size_);
    std::memcpy(r.limb_, wide.v, sizeof r.limb_);
    r.size_ = BigInt::kMaxLimbs;
    for (size_t i = BigInt::kMaxLimbs; i < n; ++i) r.overflow_ = r.overflow_ || wide.v[i] != 0;
  }
  r.negative_ = a.negative_ != b.negative_;
  r.trim();
  return r;
}

BigInt BigInt::operator<<(size_t bits) const noexcept {
  BigInt r;
  r.overflow_ = overflow_;
  if (size_ == 0) return r;
  size_t limb_shift = bits / 64;
  unsigned bit_shift = bits % 64;
  size_t n = size_ + limb_shift + 1;
  for (size_t i = size_; i-- > 0;) {
    size_t hi = i + limb_shift + 1;
    size_t lo = i + limb_shift;
    // A shift by 64 is undefined, hence the test of bit_shift. For bits = 68, the low 60 bits of
    // limb 0 go to limb 1 and its top 4 to limb 2.
    if (bit_shift != 0 && hi < kMaxLimbs) r.limb_[hi] |= limb_[i] >> (64 - bit_shift);
    if (lo < kMaxLimbs) {
      r.limb_[lo] |= limb_[i] << bit_shift;
    }
    if (lo >= kMaxLimbs || (hi >= kMaxLimbs && bit_shift != 0 && (limb_[i] >> (64 - bit_shift)))) {
      if (limb_[i] != 0) r.overflow_ = true;
    }
  }
  r.size_ = static_cast<uint32_t>(std::min(n, kMaxLimbs));
  r.negative_ = negative_;
  r.trim();
  return r;
}

// Shifts the magnitude, so negative values round towards zero: -5 >> 1 is -2.
BigInt BigInt::operator>>(size_t bits) const noexcept {
  BigInt r;
  r.overflow_ = overflow_;
  size_t limb_shift = bits / 64;
  unsigned bit_shift = bits % 64;
  if (limb_shift >= size_) return r;
  size_t n = size_ - limb_shift;
  for (size_t i = 0; i < n; ++i) {
    uint64_t v = limb_[i + limb_shift] >> bit_shift;
    if (bit_shift != 0 && i + limb_shift + 1 < size_) {
      v |= limb_[i + limb_shift + 1] << (64 - bit_shift);
    }
    r.limb_[i] = v;
  }
  r.size_ = static_cast<uint32_t>(n);
  r.negative_ = negative_;
  r.trim();
  return r;
}

// Works on the magnitude and ignores the sign: -7 with divisor 5 gives 2. A zero divisor gives 0.
uint32_t BigInt::mod_small(uint32_t divisor) const noexcept {
  if (divisor == 0) return 0;
  uint64_t rem = 0;
  for (size_t i = size_; i-- > 0;) {
    u128 cur = (static_cast<u128>(rem) << 64) | limb_[i];
    rem = static_cast<uint64_t>(cur % divisor);
  }
  return static_cast<uint32_t>(rem);
}

// Knuth, TAOCP vol. 2, 4.3.1, Algorithm D, on 64-bit limbs.
bool BigInt::divmod(const BigInt& a, const BigInt& b, BigInt* quotient,
                    BigInt* remainder) noexcept {
  // Division by zero yields zero with overflow_ set, which is how / and % report it, since they
  // discard the returned bool.
  if (b.size_ == 0) {
    if (quotient) {
      quotient->clear();
      quotient->overflow_ = true;
    }
    if (remainder) {
      remainder->clear();
      remainder->overflow_ = true;
    }
    return false;
  }
  bool carry_overflow = a.overflow_ || b.overflow_;
  // The quotient is truncated and the remainder takes the sign of a: -7 by 2 gives -3 and -1.
  bool q_negative = a.negative_ != b.negative_;
  bool r_negative = a.negative_;
  BigInt q;
  BigInt r;
  if (compare_abs(a, b) < 0) {
    r = a;
  } else if (b.size_ == 1) {
    // The general branch reads the second-highest divisor limb, so a single limb needs its own
    // path. Each partial quotient fits in 64 bits because rem < d.
    uint64_t d = b.limb_[0];
    uint64_t rem = 0;
    for (size_t i = a.size_; i-- > 0;) {
      u128 cur = (static_cast<u128>(rem) << 64) | a.limb_[i];
      q.limb_[i] = static_cast<uint64_t>(cur / d);
      rem = static_cast<uint64_t>(cur % d);
    }
    q.size_ = a.size_;
    r.limb_[0] = rem;
    r.size_ = 1;
  } else {
    const size_t n = b.size_;
    const size_t m = a.size_ - n;
    // Shifting both numbers until the divisor's top bit is set keeps the quotient estimate close;
    // the remainder is shifted back at the end.
    const unsigned s = static_cast<unsigned>(std::countl_zero(b.limb_[n - 1]));
    Scratch<kMaxLimbs> v;
    // One limb more than a, for the bits that the shift pushes out at the top.
    Scratch<kMaxLimbs + 1> u;
    for (size_t i = n; i-- > 0;) {
      v.v[i] = (b.limb_[i] << s) | (s && i ? b.limb_[i - 1] >> (64 - s) : 0);
    }
    u.v[a.size_] = s ? a.limb_[a.size_ - 1] >> (64 - s) : 0;
    for (size_t i = a.size_; i-- > 0;) {
      u.v[i] = (a.limb_[i] << s) | (s && i ? a.limb_[i - 1] >> (64 - s) : 0);
    }
    const uint64_t vtop = v.v[n - 1];
    const uint64_t vnext = v.v[n - 2];
    for (size_t j = m + 1; j-- > 0;) {
      u128 num = (static_cast<u128>(u.v[j + n]) << 64) | u.v[j + n - 1];
      u128 qhat = num / vtop;
      u128 rhat = num % vtop;
      // Lower the estimate until it fits in a limb and passes the two-limb test; it is then
      // at most one too large, which the add-back below corrects.
      for (;;) {
        if ((qhat >> 64) == 0) {
          // Once rhat reaches 2^64 the two-limb test must hold, and rhat << 64 would no longer fit
          // in 128 bits.
          if ((rhat >> 64) != 0) break;
          if (qhat * vnext <= ((rhat << 64) | u.v[j + n - 2])) break;
        }
        --qhat;
        rhat += vtop;
      }
      uint64_t qd = static_cast<uint64_t>(qhat);
      uint64_t borrow = limbs::submul_1(u.v + j, v.v, n, qd);
      uint64_t top = u.v[j + n];
      u.v[j + n] = top - borrow;
      // A borrow beyond the top limb means qd was one too large, so the divisor is added back once
      // and the carry cancels the borrow.
      if (top < borrow) {
        --qd;
        uint64_t c = limbs::add(u.v + j, u.v + j, v.v, n);
        u.v[j + n] += c;
      }
      q.limb_[j] = qd;
    }
    q.size_ = static_cast<uint32_t>(m + 1);
    for (size_t i = 0; i < n; ++i) {
      r.limb_[i] = (u.v[i] >> s) | (s ? u.v[i + 1] << (64 - s) : 0);
    }
    r.size_ = static_cast<uint32_t>(n);
  }
  q.negative_ = q_negative;
  r.negative_ = r_negative;
  q.overflow_ = r.overflow_ = carry_overflow;
  q.trim();
  r.trim();
  // The outputs are stored last, from locals, so they may be the same objects as a or b.
  if (quotient) *quotient = q;
  if (remainder) *remainder = r;
  return true;
}

BigInt operator/(const BigInt& a, const BigInt& b) noexcept {
  BigInt q;
  (void)BigInt::divmod(a, b, &q, nullptr);
  return q;
}

BigInt operator%(const BigInt& a, const BigInt& b) noexcept {
  BigInt r;
  (void)BigInt::divmod(a, b, nullptr, &r);
  return r;
}

// Moves a negative remainder into 0 to |m| - 1: -7 modulo 5 is first -2, then 3.
BigInt BigInt::mod(const BigInt& m) const noexcept {
  BigInt r = *this % m;
  if (r.negative_) r = r + m.abs();
  return r;
}

}  // namespace quillon::math
