// byte_string_map: a small fixed-size hash map from byte strings to one-byte values, for
// finding duplicates among the ids of one request.
//
// The bucket count is NextPrime(requested size) and never changes. Bucket = (h = h x 33 +
// byte over the key's unsigned bytes, 32-bit) mod bucket count. Each bucket keeps one entry in
// place and the rest in an overflow array. Keys are copied. Not thread-safe.
#ifndef ENGINE_BASE_BYTE_STRING_MAP_H
#define ENGINE_BASE_BYTE_STRING_MAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

class byte_string_map {
 public:
  explicit byte_string_map(uint32_t requested_size);

  // Replaces the value of an equal key, else adds the key.
  void set_at(const uint8_t* key, size_t length, uint8_t value);
  // True and *value when the key is present.
  [[nodiscard]] bool lookup(const uint8_t* key, size_t length, uint8_t* value) const;
  // Forgets every key; the bucket count stays.
  void remove_all();

  uint32_t bucket_count() const { return static_cast<uint32_t>(buckets_.size()); }
  static uint32_t hash(const uint8_t* key, size_t length);

 private:
  struct entry {
    std::vector<uint8_t> key;
    uint8_t value = 0;
    bool matches(const uint8_t* other, size_t length) const;
  };
  struct bucket {
    bool used = false;
    entry in_place;
    std::vector<entry> overflow;
  };

  bucket& bucket_of(const uint8_t* key, size_t length);
  const bucket& bucket_of(const uint8_t* key, size_t length) const;

  std::vector<bucket> buckets_;
};

#endif  // ENGINE_BASE_BYTE_STRING_MAP_H
