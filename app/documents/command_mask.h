// CommandMask: the enabled-command mask of one document, 64 bits of which bits 0 to 31 carry
// meaning, one bit per document command that acts on documents (E-mail, 61, shares bit 0 with
// Work with Latest Version). The masks are computed from a document's summary when it is shown
// or refreshed and cached at a disconnect for the next session's first fill.
#ifndef APP_DOCUMENTS_COMMAND_MASK_H
#define APP_DOCUMENTS_COMMAND_MASK_H

#include <cstdint>

namespace vaulder_app {

using CommandMask = uint64_t;

// The bit of an internal command number; a number without a bit is a broken invariant.
int CommandToShiftCount(int32_t command);
// Whether the command has a bit (CommandToShiftCount would answer).
bool HasCommandBit(int32_t command);
inline CommandMask CommandBit(int32_t command) {
  return CommandMask{1} << CommandToShiftCount(command);
}

// The bits the offline conversion always clears: Mark as Read, Download, Check Out, Check In,
// Undo Check Out, Override Check Out, Delete, Restore Deleted Document and Move.
constexpr CommandMask kOfflineClearedBits =
    (CommandMask{1} << 10) | (CommandMask{1} << 14) | (CommandMask{1} << 21) |
    (CommandMask{1} << 22) | (CommandMask{1} << 23) | (CommandMask{1} << 24) |
    (CommandMask{1} << 27) | (CommandMask{1} << 28) | (CommandMask{1} << 29);
// Edit and Edit With.
constexpr CommandMask kEditBits = (CommandMask{1} << 2) | (CommandMask{1} << 16);

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_COMMAND_MASK_H
