// The record a session starts with, as the central interface hands it to the areas: the
// engine's notification data of the login completion (or, offline, one the frame fills with
// the last known timestamps).
#ifndef APP_SHELL_CENTRAL_ENGINE_SESSION_INFO_H
#define APP_SHELL_CENTRAL_ENGINE_SESSION_INFO_H

#include <memory>
#include <utility>

#include "app/shell/central/central_seams.h"
#include "engine/client/client_result_records.h"

namespace vaulder_app {

struct EngineSessionInfo final : SessionInfo {
  explicit EngineSessionInfo(std::unique_ptr<vaulder_client_notification_data> data)
      : record(std::move(data)) {}
  std::unique_ptr<vaulder_client_notification_data> record;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_ENGINE_SESSION_INFO_H
