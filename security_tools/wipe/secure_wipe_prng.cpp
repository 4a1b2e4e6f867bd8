/*
 * Turns a 1024-byte seed into a stream of pseudo-random words, made 256 at a time. Seeding stirs
 * the seed into memory_ and makes the first batch in result_; draws walk that batch from its end
 * down, and a used-up batch triggers the next Generate. Seed, IsSeeded and the draws take lock_
 * once and the private methods rely on it being held, because a std::mutex must not be locked
 * twice by one thread.
 */
#include "security_tools/wipe/secure_wipe_prng.h"

#include <string.h>

#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/serialization/byte_order.h"

namespace {

// The mixing step of randinit (rand.c, "mix").
void Mix(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t& f, uint32_t& g,
         uint32_t& h) {
  a ^= b << 11;
  d += a;
  b += c;
  b ^= c >> 2;
  e += b;
  c += d;
  c ^= d << 8;
  f += c;
  d += e;
  d ^= e >> 16;
  g += d;
  e += f;
  e ^= f << 10;
  h += e;
  f += g;
  f ^= g >> 4;
  a += f;
  g += h;
  g ^= h << 8;
  b += g;
  h += a;
  h ^= a >> 9;
  c += h;
  a += b;
}

}  // namespace

SecureWipePRNG::~SecureWipePRNG() {
  // explicit_bzero is not optimised away, as a plain memset of dying memory may be. No lock is
  // taken here, so no thread may still be drawing.
  explicit_bzero(result_, sizeof(result_));
  explicit_bzero(memory_, sizeof(memory_));
  a_ = b_ = c_ = 0;
}

void SecureWipePRNG::Seed(const uint8_t (&seed)[kSeedSize]) {
  std::lock_guard<std::mutex> guard(lock_);
  a_ = b_ = c_ = 0;
  for (int i = 0; i < kSize; ++i) {
    result_[i] = vaulder::byte_order::load_le32(seed + 4 * i);
  }
  Init();
  seeded_ = true;
}

bool SecureWipePRNG::IsSeeded() const {
  std::lock_guard<std::mutex> guard(lock_);
  return seeded_;
}

// randinit with flag TRUE: the result array is the seed.
void SecureWipePRNG::Init() {
  uint32_t a, b, c, d, e, f, g, h;
  a = b = c = d = e = f = g = h = 0x9e3779b9;  // the golden ratio
  for (int i = 0; i < 4; ++i) Mix(a, b, c, d, e, f, g, h);
  // The second pass feeds memory_ back through the mixer, so that the last seed words also affect
  // the first words of memory_.
  for (int pass = 0; pass < 2; ++pass) {
    const uint32_t* source = pass == 0 ? result_ : memory_;
    for (int i = 0; i < kSize; i += 8) {
      a += source[i];
      b += source[i + 1];
      c += source[i + 2];
      d += source[i + 3];
      e += source[i + 4];
      f += source[i + 5];
      g += source[i + 6];
      h += source[i + 7];
      Mix(a, b, c, d, e, f, g, h);
      memory_[i] = a;
      memory_[i + 1] = b;
      memory_[i + 2] = c;
      memory_[i + 3] = d;
      memory_[i + 4] = e;
      memory_[i + 5] = f;
      memory_[i + 6] = g;
      memory_[i + 7] = h;
    }
  }
  Generate();
  count_ = kSize;
}

// One ISAAC generation (rand.c, "isaac").
void SecureWipePRNG::Generate() {
  c_ += 1;
  b_ += c_;
  for (int i = 0; i < kSize; ++i) {
    // The old word is kept because b_ still needs it after memory_[i] is overwritten.
    const uint32_t x = memory_[i];
    switch (i & 3) {
      case 0:
        a_ ^= a_ << 13;
        break;
      case 1:
        a_ ^= a_ >> 6;
        break;
      case 2:
        a_ ^= a_ << 2;
        break;
      default:
        a_ ^= a_ >> 16;
        break;
    }
    // The mask wraps the index half the array ahead: for i = 200, 328 & 255 is 72.
    a_ += memory_[(i + kSize / 2) & (kSize - 1)];
    const uint32_t y = memory_[(x >> 2) & (kSize - 1)] + a_ + b_;
    memory_[i] = y;
    b_ = memory_[(y >> 10) & (kSize - 1)] + x;
    result_[i] = b_;
  }
}

uint32_t SecureWipePRNG::NextWordLocked() {
  if (!seeded_) VAULDER_FATAL("SecureWipePRNG::PseudoRandomWord");
  if (count_ == 0) {
    Generate();
    // A new batch starts at its last word, index 255, just as the first draw after Seed lowers 256
    // to 255.
    count_ = kSize - 1;
  } else {
    --count_;
  }
  return result_[count_];
}

uint32_t SecureWipePRNG::PseudoRandomWord() {
  std::lock_guard<std::mutex> guard(lock_);
  return NextWordLocked();
}

void SecureWipePRNG::FillBuffer(void* buffer, size_t length) {
  std::lock_guard<std::mutex> guard(lock_);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    vaulder::byte_order::store_le32(out + i, NextWordLocked());
  }
  // For length 11, two words fill bytes 0 to 7 and a third gives bytes 8 to 10. Its top byte is
  // dropped, and the next draw takes a new word.
  if (i < length) {
    uint32_t word = NextWordLocked();
    for (; i < length; ++i, word >>= 8) out[i] = static_cast<uint8_t>(word);
  }
}
