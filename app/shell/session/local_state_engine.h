// What the local state dialog asks of the engine: the stored user-interface states of a
// session (documents 1, messages 2, backup 3, chat 5), encrypted in the local database. The
// engine port implements it over the engine client; tests use a stand-in store.
#ifndef APP_SHELL_SESSION_LOCAL_STATE_ENGINE_H
#define APP_SHELL_SESSION_LOCAL_STATE_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>

#include "engine/serialization/serialized_object.h"
#include "engine/streams/input_stream.h"
#include "engine/streams/output_stream.h"
#include "platform/message_target.h"

namespace vaulder_app {

class LocalStateEngine {
 public:
  // The engine's progress poster: posts engine event `code` (33 here) to `target` with
  // `parameter` (thousandths) and `data_id`.
  using ProgressCallback = void (*)(int32_t code, platform::MessageTarget* target,
                                    int32_t parameter, int32_t data_id);

  virtual ~LocalStateEngine() = default;

  // Whether the logged-in user's local-database key is a null key; false when the question
  // cannot be answered. Any thread.
  [[nodiscard]] virtual bool current_user_has_null_key(bool& out) = 0;
  // Stores `state` of `kind` and, with `side_stream`, the files `source` gives (owned from the
  // call on), watching `*cancel`; `fallback` tells that the files did not go in. Progress as
  // event 33 to `target`. Called on the dialog's worker.
  [[nodiscard]] virtual bool set_local_persistent_state(
      int32_t kind, vaulder_serialized_object* state, bool side_stream,
      std::unique_ptr<ConstructorInputStream> source, const volatile uint8_t* cancel,
      ProgressCallback progress, platform::MessageTarget* target, bool& fallback,
      std::string& error_text) = 0;
  // Reads the stored state of `kind` back (a default one when none is stored) and writes its
  // stored files into `output` (owned from the call on). Called on the dialog's worker.
  [[nodiscard]] virtual bool get_local_persistent_state(
      int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
      std::unique_ptr<OutputStream> output, ProgressCallback progress,
      platform::MessageTarget* target, std::string& error_text) = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_SESSION_LOCAL_STATE_ENGINE_H
