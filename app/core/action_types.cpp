/*
 * Turns a request action type into the text shown for it, by using the type as the index into one
 * table of names.
 */
#include "app/core/action_types.h"

#include "engine/base/fatal_error.h"

namespace vaulder_app {

namespace {

// The position is the type, so the order must follow ActionType. One text too many does not
// compile; one too few leaves a null at the end.
constexpr const char* kRequestNames[kLastRequestAction + 1] = {
    "Modify current user info",
    "Change user status",
    "Modify current user options",
    "Modify office options",
    "Modify current user info and office options",
    "Set user key signatures",
    "Manage users",
    "Set share groups",
    "Set private data",
    "Create document or message",
    "Lock documents",
    "Unlock documents",
    "Modify metadata",
    "Modify sharelist",
    "Delete",
    "Unshare",
    "Create version",
    "Modify version metadata",
    "Modify roll back version",
    "Upload version",
    "Abort upload version",
    "Download versions",
    "Abort download versions",
    "Open chat",
    "Send chat message/state",
    "Leave chat",
    "Get user key recovery material",
    "Get user key recovery material",
    "Get user key recovery material",
    "Recover user keys",
    "Disclose account recovery split",
};

}  // namespace

const char* ActionTypeToName(int32_t type) {
  // This check keeps the index within 0 to 30, so -1 and 31 stop here.
  if (!IsRequestAction(type)) VAULDER_FATAL("CCentralInterface::ActionTypeToName");
  return kRequestNames[type];
}

}  // namespace vaulder_app
