// Signed multiprecision integers with fixed-capacity inline storage.
//
// A BigInt is a sign and a magnitude of up to kMaxLimbs 64-bit limbs, least significant limb
// first, kept in the object itself: no heap is ever touched, so secret values (private
// scalars, RSA primes) never leave memory the owner controls, and every object wipes its
// limbs when it is destroyed or overwritten. The capacity holds the product of two 4096-bit
// numbers with room for the normalisation limb that division needs.
//
// Invariants: limbs at and above size() are zero; size() has no leading zero limb; zero is
// never negative. A result that would not fit in the capacity is truncated and carries the
// overflow mark, which every later result computed from it inherits; callers that cannot
// bound their sizes check overflow() after a sequence of operations.
//
// Division truncates toward zero (like C): the quotient is rounded toward zero and the
// remainder takes the dividend's sign. mod() gives the non-negative residue instead.
#ifndef QUILLON_MATH_BIGINT_H
#define QUILLON_MATH_BIGINT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillon::math {

class BigInt {
 public:
  static constexpr size_t kMaxLimbs = 130;
  static constexpr size_t kMaxBits = kMaxLimbs * 64;

  BigInt() noexcept;
  BigInt(const BigInt& other) noexcept;
  BigInt& operator=(const BigInt& other) noexcept;
  ~BigInt();

  static BigInt from_u64(uint64_t v) noexcept;
  static BigInt from_i64(int64_t v) noexcept;
  // 2^k; k must be below kMaxBits (otherwise the result is zero with the overflow mark).
  static BigInt power_of_two(size_t k) noexcept;
  // Magnitude from little-endian 64-bit limbs (any count up to kMaxLimbs, leading zeros
  // allowed), non-negative.
  static BigInt from_limbs(std::span<const uint64_t> limbs) noexcept;

  // Reads an unsigned big-endian byte string (leading zero bytes allowed). Returns false, and
  // leaves the value zero, when the value does not fit in the capacity.
  [[nodiscard]] bool set_bytes(std::span<const uint8_t> big_endian) noexcept;
  // Reads hexadecimal text: an optional '-', an optional "0x", then at least one hex digit of
  // either case. Returns false, and leaves the value zero, on anything else.
  [[nodiscard]] bool set_hex(std::string_view text) noexcept;

  // Writes the magnitude big-endian without leading zero bytes (zero writes nothing). Returns
  // the number of bytes written, or 0 when out is shorter than byte_length().
  size_t to_bytes(std::span<uint8_t> out) const noexcept;
  // Writes the magnitude big-endian, right-aligned in all of out with leading zero bytes.
  // Returns false, writing nothing, when the magnitude needs more than out.size() bytes.
  [[nodiscard]] bool to_bytes_padded(std::span<uint8_t> out) const noexcept;
  // Lowercase hexadecimal text with a '-' for negative values; "0" for zero. For diagnostics
  // and tests: the text is an ordinary heap string, so never use it on secret values.
  std::string to_hex() const;

  size_t size() const noexcept { return size_; }  // limbs in use
  const uint64_t* limbs() const noexcept { return limb_; }
  uint64_t limb(size_t i) const noexcept { return i < size_ ? limb_[i] : 0; }
  uint64_t low_u64() const noexcept { return limb_[0]; }

  bool is_zero() const noexcept { return size_ == 0; }
  bool is_negative() const noexcept { return negative_; }
  bool is_odd() const noexcept { return (limb_[0] & 1) != 0; }
  bool is_even() const noexcept { return (limb_[0] & 1) == 0; }
  bool overflow() const noexcept { return overflow_; }
  size_t bit_length() const noexcept;  // of the magnitude; 0 for zero
  size_t byte_length() const noexcept { return (bit_length() + 7) / 8; }
  bool test_bit(size_t i) const noexcept;  // of the magnitude
  void set_bit(size_t i) noexcept;         // of the magnitude; beyond capacity: overflow mark

  BigInt abs() const noexcept;
  BigInt operator-() const noexcept;
  void negate() noexcept;

  // Comparison of signed values, and of magnitudes: -1, 0 or 1.
  static int compare(const BigInt& a, const BigInt& b) noexcept;
  static int compare_abs(const BigInt& a, const BigInt& b) noexcept;
  friend bool operator==(const BigInt& a, const BigInt& b) noexcept { return compare(a, b) == 0; }
  friend bool operator!=(const BigInt& a, const BigInt& b) noexcept { return compare(a, b) != 0; }
  friend bool operator<(const BigInt& a, const BigInt& b) noexcept { return compare(a, b) < 0; }
  friend bool operator<=(const BigInt& a, const BigInt& b) noexcept { return compare(a, b) <= 0; }
  friend bool operator>(const BigInt& a, const BigInt& b) noexcept { return compare(a, b) > 0; }
  friend bool operator>=(const BigInt& a, const BigInt& b) noexcept { return compare(a, b) >= 0; }

  friend BigInt operator+(const BigInt& a, const BigInt& b) noexcept;
  friend BigInt operator-(const BigInt& a, const BigInt& b) noexcept;
  friend BigInt operator*(const BigInt& a, const BigInt& b) noexcept;
  // Truncating division; a zero divisor gives zero with the overflow mark.
  friend BigInt operator/(const BigInt& a, const BigInt& b) noexcept;
  friend BigInt operator%(const BigInt& a, const BigInt& b) noexcept;
  BigInt& operator+=(const BigInt& b) noexcept { return *this = *this + b; }
  BigInt& operator-=(const BigInt& b) noexcept { return *this = *this - b; }
  BigInt& operator*=(const BigInt& b) noexcept { return *this = *this * b; }
  // Shifts of the magnitude; the sign is kept (so >> truncates toward zero).
  BigInt operator<<(size_t bits) const noexcept;
  BigInt operator>>(size_t bits) const noexcept;

  // Quotient and remainder of a truncating division in one pass. Returns false for a zero
  // divisor (both outputs then zero). Either output may be null; outputs may alias inputs.
  [[nodiscard]] static bool divmod(const BigInt& a, const BigInt& b, BigInt* quotient,
                                   BigInt* remainder) noexcept;
  // The residue in [0, |m|); m must not be zero.
  BigInt mod(const BigInt& m) const noexcept;
  // The magnitude modulo a small non-zero divisor.
  uint32_t mod_small(uint32_t divisor) const noexcept;

  // Sets the value to zero and wipes every limb that held data.
  void clear() noexcept;

 private:
  void trim() noexcept;                    // drops leading zero limbs, fixes the sign of zero
  void resize_zeroing(size_t n) noexcept;  // size_ = n, zeroing any limbs above n

  static void add_magnitudes(const BigInt& a, const BigInt& b, BigInt& r) noexcept;
  static void sub_magnitudes(const BigInt& a, const BigInt& b, BigInt& r) noexcept;  // |a|>=|b|
  static BigInt add_signed(const BigInt& a, const BigInt& b, bool negate_b) noexcept;

  uint64_t limb_[kMaxLimbs];
  uint32_t size_ = 0;
  bool negative_ = false;
  bool overflow_ = false;
};

}  // namespace quillon::math

#endif  // QUILLON_MATH_BIGINT_H
