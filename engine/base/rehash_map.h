// CRehashMap: a chained hash map that keeps its chains short by growing to a prime size.
//
// The bucket table starts with 17 buckets, is allocated at the first insertion, and after
// every SetAt that leaves more than four entries per bucket is rebuilt with NextPrime(2 x
// count) buckets. It only ever grows: removals and RemoveAll keep the bucket count. The map
// never owns what pointer values point to; owners delete those themselves. Not thread-safe:
// the owner's critical section guards it where needed.
#ifndef ENGINE_BASE_REHASH_MAP_H
#define ENGINE_BASE_REHASH_MAP_H

#include <cstdint>
#include <forward_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/next_prime.h"

// Integer ids are spread over the buckets by a 64-bit finaliser (consecutive ids are common);
// strings hash byte by byte, h = h x 33 + byte.
namespace vaulder {

struct RehashMapHash {
  template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
  uint32_t operator()(Integer key) const {
    uint64_t x = static_cast<uint64_t>(key);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
  }
  uint32_t operator()(const std::string& key) const {
    uint32_t h = 0;
    for (const char c : key) h = h * 33 + static_cast<unsigned char>(c);
    return h;
  }
};

}  // namespace vaulder

template <typename Key, typename Value, typename Hash = vaulder::RehashMapHash>
class CRehashMap {
 public:
  static constexpr uint32_t kInitialBuckets = 17;
  static constexpr int kMaxLoad = 4;

  int GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  uint32_t GetHashTableSize() const { return bucket_count_; }

  // Stores `value` under `key`, replacing (not deleting) an older value; then rehashes when
  // count > 4 x bucket count.
  void SetAt(const Key& key, const Value& value) {
    Store(key, value);
    if (count_ > kMaxLoad * static_cast<int64_t>(bucket_count_)) Rehash();
  }

  // Rebuilds the table with NextPrime(2 x count) buckets, re-inserting every pair in
  // iteration order.
  void Rehash() {
    std::vector<std::pair<Key, Value>> pairs;
    pairs.reserve(static_cast<size_t>(count_));
    ForEach([&pairs](const Key& key, const Value& value) { pairs.emplace_back(key, value); });
    const uint32_t buckets = vaulder::NextPrime(static_cast<uint32_t>(2 * count_));
    RemoveAll();
    bucket_count_ = buckets;
    for (const auto& [key, value] : pairs) SetAt(key, value);
  }

  bool Lookup(const Key& key, Value& value) const {
    const Value* found = Find(key);
    if (found != nullptr) value = *found;
    return found != nullptr;
  }
  const Value* Find(const Key& key) const {
    if (buckets_.empty()) return nullptr;
    for (const auto& entry : buckets_[BucketOf(key)]) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  Value* Find(const Key& key) {
    return const_cast<Value*>(static_cast<const CRehashMap*>(this)->Find(key));
  }

  bool RemoveKey(const Key& key) {
    if (buckets_.empty()) return false;
    auto& chain = buckets_[BucketOf(key)];
    for (auto before = chain.before_begin(), it = chain.begin(); it != chain.end(); before = it++) {
      if (it->first == key) {
        chain.erase_after(before);
        --count_;
        return true;
      }
    }
    return false;
  }

  // Frees every node and the bucket table; the bucket count stays.
  void RemoveAll() {
    std::vector<std::forward_list<std::pair<Key, Value>>>().swap(buckets_);
    count_ = 0;
  }

  // Calls f(key, value) for every entry, bucket by bucket.
  template <typename F>
  void ForEach(F&& f) const {
    for (const auto& chain : buckets_) {
      for (const auto& entry : chain) f(entry.first, entry.second);
    }
  }

 private:
  size_t BucketOf(const Key& key) const { return Hash()(key) % bucket_count_; }

  void Store(const Key& key, const Value& value) {
    if (buckets_.empty()) buckets_.resize(bucket_count_);
    auto& chain = buckets_[BucketOf(key)];
    for (auto& entry : chain) {
      if (entry.first == key) {
        entry.second = value;
        return;
      }
    }
    chain.emplace_front(key, value);
    ++count_;
  }

  std::vector<std::forward_list<std::pair<Key, Value>>> buckets_;
  uint32_t bucket_count_ = kInitialBuckets;
  int count_ = 0;
};

#endif  // ENGINE_BASE_REHASH_MAP_H
