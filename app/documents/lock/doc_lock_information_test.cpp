// The lock information text: the user's own lock says whether this installation holds it,
// another member's lock names the holder alone, an unlocked document shows nothing.
#include "app/documents/lock/doc_lock_information.h"

#include <gtest/gtest.h>

#include "engine/records/object_info.h"
#include "gui_components/utilities/date_time_text.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

TEST(LockInformationTest, TheTextNamesTheHolderAndWhereTheLockIsHeld) {
  const int64_t when = 1'800'000'000;
  const std::string at = vaulder_gui::LongDateTimeString(when);
  const struct {
    const char* what;
    bool locked, locally;
    std::string holder, expected;
  } rows[] = {
      {"mine, here", true, true, "user01",
       "Locked by:\n\n  user01 (locally) \n\nLocked at:\n\n  " + at},
      {"mine, on another computer", true, false, "user01",
       "Locked by:\n\n  user01 (not locally) \n\nLocked at:\n\n  " + at},
      {"another member's", true, false, "user02",
       "Locked by:\n\n  user02\n\nLocked at:\n\n  " + at},
      {"a holder differing only in case is another", true, false, "User01",
       "Locked by:\n\n  User01\n\nLocked at:\n\n  " + at},
      {"not locked", false, false, "", ""},
  };
  for (const auto& row : rows) {
    vaulder_object_info info;
    info.begin(vaulder_object_info::kLock, 1, 7, 0);
    info.get_is_locked() = row.locked;
    info.get_is_locked_locally() = row.locally;
    info.get_is_locked_remotely() = row.locked && !row.locally;
    info.get_lock_username() = row.holder;
    info.get_lock_time() = when;
    EXPECT_EQ(LockInformationText(info, "user01"), row.expected) << row.what;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
