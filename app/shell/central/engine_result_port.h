// The result records and object types the dispatch reads, over the engine port.
#ifndef APP_SHELL_CENTRAL_ENGINE_RESULT_PORT_H
#define APP_SHELL_CENTRAL_ENGINE_RESULT_PORT_H

#include "app/shell/central/central_result_seams.h"

namespace vaulder_app {

class EnginePort;

// Narrows the engine to four calls, so the dispatch can run against another ResultPort.
class EngineResultPort final : public ResultPort {
 public:
  explicit EngineResultPort(EnginePort& engine) : engine_(engine) {}
  // The record's ownership passes to the caller through out.
  bool pop_request_data(int32_t data_id,
                        std::unique_ptr<vaulder_client_request_data>& out) override;
  bool pop_notification_data(int32_t data_id,
                             std::unique_ptr<vaulder_client_notification_data>& out) override;
  bool get_object_type(uint64_t object_id, uint32_t& type) override;
  // Writes progress and complete only when it returns true.
  bool get_upload_state(uint64_t object_id, double& progress, bool& complete) override;

 private:
  // Not owned; the engine must outlive this port.
  EnginePort& engine_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_ENGINE_RESULT_PORT_H
