#include "app/documents/command_mask.h"

#include "engine/base/fatal_error.h"

namespace vaulder_app {

namespace {

// Internal command numbers 15 to 63 to their bits; -1 for the commands without one.
constexpr int kFirstCommand = 15;
constexpr int kBits[] = {
    -1, -1, -1, -1,  // 15 New Other, 16 New Folder, 17 Import, 18 Import Directory
    0,  -1, 1,  -1,  // 19 Work with Latest Version, 20 Detect, 21 Clear Work Files, 22 Clear All
    2,  3,  4,  5,   // 23 Edit, 24 Properties, 25 Versions, 26 Sharing
    6,  7,  8,  9,   // 27 Audit, 28 Notes, 29 Tasks, 30 View
    -1, 10, 11, 12,  // 31 Mark All as Read, 32 Mark as Read, 33 Export, 34 Export to Office
    -1, 13, 14, -1,  // 35 Export All to Office, 36 Archive, 37 Download, 38 Download All
    15, 16, 17, 18,  // 39 Remove Local Copy, 40 Edit With, 41 View With, 42 Send Notification
    19, 20, 21, 22,  // 43 Automatic On, 44 Automatic Off, 45 Check Out, 46 Check In
    23, 24, 25, -1,  // 47 Undo Check Out, 48 Override, 49 Lock Information, 50 Check In All
    -1, 26, 27, -1,  // 51 Undo Check Out All, 52 Flag, 53 Delete, 54 Empty Deleted
    28, -1, 29, 30,  // 55 Restore, 56 Select All, 57 Move, 58 Copy
    31, -1, 0,  -1,  // 59 Compare Changes, 60 Explore, 61 E-mail, 62 Jump to Folder
    -1,              // 63 Search
};

int BitOf(int32_t command) {
  const int index = command - kFirstCommand;
  if (index < 0 || index >= static_cast<int>(sizeof(kBits) / sizeof(kBits[0]))) return -1;
  return kBits[index];
}

}  // namespace

int CommandToShiftCount(int32_t command) {
  const int bit = BitOf(command);
  if (bit < 0) VAULDER_FATAL("CommandToShiftCount");
  return bit;
}

bool HasCommandBit(int32_t command) { return BitOf(command) >= 0; }

}  // namespace vaulder_app
