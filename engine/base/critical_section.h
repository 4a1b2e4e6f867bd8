// Critical sections: the client's re-entrant locks.
//
// A thread that holds a section may enter it again and must leave it as many times. Spin
// counts (which some systems take as an initialisation hint) have no counterpart here:
// std::recursive_mutex is the whole implementation.
#ifndef ENGINE_BASE_CRITICAL_SECTION_H
#define ENGINE_BASE_CRITICAL_SECTION_H

#include <mutex>
#include <optional>

namespace vaulder {

class critical_section {
 public:
  critical_section() = default;
  critical_section(const critical_section&) = delete;
  critical_section& operator=(const critical_section&) = delete;

  // Entering or leaving a section that InitializeCriticalSectionWithSpin has not made (or that
  // DeleteCriticalSection has ended) is a broken invariant: the fatal stop.
  void enter();
  void leave();
  [[nodiscard]] bool try_enter();

  // BasicLockable / Lockable names, so std::lock_guard and std::unique_lock work too.
  void lock() { enter(); }
  void unlock() { leave(); }
  [[nodiscard]] bool try_lock() { return try_enter(); }

  bool is_initialized() const { return mutex_.has_value(); }

 private:
  friend void InitializeCriticalSectionWithSpin(critical_section* section);
  friend void DeleteCriticalSection(critical_section* section);
  std::optional<std::recursive_mutex> mutex_;
};

// Makes `section` usable. Every critical section of the client is made through this call,
// once, before a second thread can reach it. Making one twice is a broken invariant.
void InitializeCriticalSectionWithSpin(critical_section* section);

// Ends a section that no thread holds; it may be made again afterwards.
void DeleteCriticalSection(critical_section* section);

}  // namespace vaulder

// Enters the section on construction and leaves it on destruction, unless the pointer is null.
// Code that must leave early calls leave(), after which destruction does nothing.
class critical_section_guard {
 public:
  explicit critical_section_guard(vaulder::critical_section* section) : section_(section) {
    if (section_ != nullptr) section_->enter();
  }
  ~critical_section_guard() { leave(); }
  critical_section_guard(const critical_section_guard&) = delete;
  critical_section_guard& operator=(const critical_section_guard&) = delete;

  void leave() {
    if (section_ != nullptr) section_->leave();
    section_ = nullptr;
  }

 private:
  vaulder::critical_section* section_;
};

#endif  // ENGINE_BASE_CRITICAL_SECTION_H
