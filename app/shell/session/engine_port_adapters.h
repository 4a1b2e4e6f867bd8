// The shell blocks' small engine interfaces implemented over the engine port.
#ifndef APP_SHELL_SESSION_ENGINE_PORT_ADAPTERS_H
#define APP_SHELL_SESSION_ENGINE_PORT_ADAPTERS_H

#include "app/core/engine_port.h"
#include "app/shell/connection/version_dialogs.h"
#include "app/shell/session/local_state_engine.h"

namespace vaulder_app {

// The local state dialog's store and retrieve (not owned; the port outlives it).
class EnginePortLocalState final : public LocalStateEngine {
 public:
  explicit EnginePortLocalState(EnginePort& port) : port_(port) {}
  bool current_user_has_null_key(bool& out) override;
  bool set_local_persistent_state(int32_t kind, vaulder_serialized_object* state, bool side_stream,
                                  std::unique_ptr<ConstructorInputStream> source,
                                  const volatile uint8_t* cancel, ProgressCallback progress,
                                  platform::MessageTarget* target, bool& fallback,
                                  std::string& error_text) override;
  bool get_local_persistent_state(int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
                                  std::unique_ptr<OutputStream> output, ProgressCallback progress,
                                  platform::MessageTarget* target,
                                  std::string& error_text) override;

 private:
  EnginePort& port_;
};

// The version notices' server information.
class EnginePortServerInformation final : public ServerInformationSource {
 public:
  explicit EnginePortServerInformation(EnginePort& port) : port_(port) {}
  bool GetServerInformation(ServerVersionInformation& out) override;

 private:
  EnginePort& port_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_SESSION_ENGINE_PORT_ADAPTERS_H
