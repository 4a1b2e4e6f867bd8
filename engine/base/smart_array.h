// CSmartArray<T*>: a dynamic array of pointers that owns what they point to.
//
// Every non-null element is deleted (plain `delete`) when it leaves the array by removal,
// shrinking or destruction; the Detach operations hand elements over without deleting them.
// Adding a pointer passes its ownership to the array; a pointer read out of it stays owned by
// the array. Elements may be null. Not copyable (two owners would delete twice); movable.
// An index or count outside the array throws std::invalid_argument. Not thread-safe: the
// owner's critical section guards it where needed.
#ifndef ENGINE_BASE_SMART_ARRAY_H
#define ENGINE_BASE_SMART_ARRAY_H

#include <stdexcept>
#include <utility>
#include <vector>

template <typename P>
class CSmartArray;

template <typename T>
class CSmartArray<T*> {
 public:
  CSmartArray() = default;
  ~CSmartArray() { RemoveAll(); }
  CSmartArray(const CSmartArray&) = delete;
  CSmartArray& operator=(const CSmartArray&) = delete;
  CSmartArray(CSmartArray&& other) noexcept : items_(std::exchange(other.items_, {})) {}
  CSmartArray& operator=(CSmartArray&& other) noexcept {
    if (this != &other) {
      RemoveAll();
      items_ = std::exchange(other.items_, {});
    }
    return *this;
  }

  int GetSize() const { return static_cast<int>(items_.size()); }
  int GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return items_.empty(); }

  T* GetAt(int index) const { return items_[Checked(index)]; }
  T* operator[](int index) const { return GetAt(index); }
  // Stores `element` at `index`. The element that was there is not deleted: take it out with
  // DetachAt or delete it first.
  void SetAt(int index, T* element) { items_[Checked(index)] = element; }

  // Appends; returns the new element's index.
  int Add(T* element) {
    items_.push_back(element);
    return GetUpperBound();
  }
  // Inserts `count` copies of `element` (normally 1, or null slots) before `index`;
  // index == GetSize() appends.
  void InsertAt(int index, T* element, int count = 1) {
    if (index < 0 || index > GetSize() || count < 0) throw std::invalid_argument("CSmartArray");
    items_.insert(items_.begin() + index, static_cast<size_t>(count), element);
  }

  // Deletes every non-null element in index order, then empties the array.
  void RemoveAll() {
    for (T* element : items_) delete element;
    DetachAll();
  }
  // Empties the array without deleting the elements (the caller has taken them over).
  void DetachAll() { std::vector<T*>().swap(items_); }

  // Deletes the non-null elements of [index, index + count) and closes the gap.
  void RemoveAt(int index, int count = 1) {
    CheckRange(index, count);
    for (int i = index; i < index + count; ++i) delete items_[static_cast<size_t>(i)];
    DetachAt(index, count);
  }
  // Closes the gap of [index, index + count) without deleting those elements.
  void DetachAt(int index, int count = 1) {
    CheckRange(index, count);
    items_.erase(items_.begin() + index, items_.begin() + index + count);
  }

  // Shrinking deletes the elements at indexes >= new_size; growing adds null slots. The
  // grow-by argument is accepted for compatibility; std::vector chooses its own growth.
  void SetSize(int new_size, int grow_by = -1) {
    static_cast<void>(grow_by);
    if (new_size < 0) throw std::invalid_argument("CSmartArray");
    for (size_t i = static_cast<size_t>(new_size); i < items_.size(); ++i) {
      delete items_[i];
      items_[i] = nullptr;
    }
    items_.resize(static_cast<size_t>(new_size), nullptr);
  }

  T* const* GetData() const { return items_.data(); }
  typename std::vector<T*>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<T*>::const_iterator end() const { return items_.end(); }

 private:
  size_t Checked(int index) const {
    if (index < 0 || index >= GetSize()) throw std::invalid_argument("CSmartArray");
    return static_cast<size_t>(index);
  }
  void CheckRange(int index, int count) const {
    if (index < 0 || count < 0 || index > GetSize() || count > GetSize() - index) {
      throw std::invalid_argument("CSmartArray");
    }
  }

  std::vector<T*> items_;
};

#endif  // ENGINE_BASE_SMART_ARRAY_H
