// Test helper: runs a scope in a fixed time zone and the C locale, restoring both after.
#ifndef ENGINE_BASE_TEST_TIME_ZONE_H
#define ENGINE_BASE_TEST_TIME_ZONE_H

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>

namespace vaulder {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_zone_ = old != nullptr;
    if (had_zone_) old_zone_ = old;
    old_locale_ = std::setlocale(LC_TIME, nullptr);
    std::setlocale(LC_TIME, "C");
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_zone_) {
      setenv("TZ", old_zone_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    std::setlocale(LC_TIME, old_locale_.c_str());
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_zone_ = false;
  std::string old_zone_;
  std::string old_locale_;
};

}  // namespace vaulder

#endif  // ENGINE_BASE_TEST_TIME_ZONE_H
