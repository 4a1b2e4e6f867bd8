// owned_array: an array that owns its elements and copies them deeply.
//
// The member type of records that own arrays of other records: its copy makes a copy of every
// element (null elements stay null), so that the records' own copy operations can be the
// defaulted member-wise ones. Elements are copied through their own class's copy
// constructor; an array holds elements of exactly T. It is a std::vector of unique_ptr in
// every other respect, and is passed as one (the serializer reads and writes it as such).
#ifndef ENGINE_BASE_OWNED_ARRAY_H
#define ENGINE_BASE_OWNED_ARRAY_H

#include <memory>
#include <utility>
#include <vector>

namespace vaulder {

template <class T>
class owned_array : public std::vector<std::unique_ptr<T>> {
 public:
  using elements = std::vector<std::unique_ptr<T>>;

  owned_array() = default;
  owned_array(const owned_array& other) : elements(copy_of(other)) {}
  owned_array(owned_array&& other) noexcept = default;
  owned_array& operator=(const owned_array& other) {
    if (this != &other) elements::operator=(copy_of(other));
    return *this;
  }
  owned_array& operator=(owned_array&& other) noexcept = default;
  ~owned_array() = default;

 private:
  static elements copy_of(const elements& other) {
    elements copy;
    copy.reserve(other.size());
    for (const auto& element : other) {
      copy.push_back(element == nullptr ? nullptr : std::make_unique<T>(*element));
    }
    return copy;
  }
};

}  // namespace vaulder

#endif  // ENGINE_BASE_OWNED_ARRAY_H
