/*
 * A key's hash picks its bucket, and whole keys are then compared there, the in-place entry first
 * and the overflow array after it. set_at fills overflow only once the in-place slot is taken. An
 * unused bucket therefore holds no keys, and lookup stops there at once.
 */
#include "engine/base/byte_string_map.h"

#include <algorithm>

#include "engine/base/next_prime.h"

byte_string_map::byte_string_map(uint32_t requested_size)
    : buckets_(vaulder::NextPrime(requested_size)) {}

uint32_t byte_string_map::hash(const uint8_t* key, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) h = h * 33 + key[i];
  return h;
}

bool byte_string_map::entry::matches(const uint8_t* other, size_t length) const {
  // Comparing sizes first keeps std::equal from reading past the length bytes of other.
  return key.size() == length && std::equal(key.begin(), key.end(), other);
}

byte_string_map::bucket& byte_string_map::bucket_of(const uint8_t* key, size_t length) {
  return buckets_[hash(key, length) % buckets_.size()];
}

const byte_string_map::bucket& byte_string_map::bucket_of(const uint8_t* key, size_t length) const {
  return buckets_[hash(key, length) % buckets_.size()];
}

void byte_string_map::set_at(const uint8_t* key, size_t length, uint8_t value) {
  bucket& b = bucket_of(key, length);
  if (b.used && b.in_place.matches(key, length)) {
    b.in_place.value = value;
    return;
  }
  for (entry& e : b.overflow) {
    if (e.matches(key, length)) {
      e.value = value;
      return;
    }
  }
  entry added{std::vector<uint8_t>(key, key + length), value};
  if (!b.used) {
    b.in_place = std::move(added);
    b.used = true;
  } else {
    b.overflow.push_back(std::move(added));
  }
}

bool byte_string_map::lookup(const uint8_t* key, size_t length, uint8_t* value) const {
  const bucket& b = bucket_of(key, length);
  // The in-place key of an unused bucket is empty and would match a zero-length key, so the flag
  // is tested first.
  if (!b.used) return false;
  if (b.in_place.matches(key, length)) {
    *value = b.in_place.value;
    return true;
  }
  for (const entry& e : b.overflow) {
    if (e.matches(key, length)) {
      *value = e.value;
      return true;
    }
  }
  return false;
}

void byte_string_map::remove_all() {
  const size_t count = buckets_.size();
  // Swapping in fresh buckets also frees the old keys' storage when the temporary dies.
  std::vector<bucket>(count).swap(buckets_);
}
