// The engine client's twenty callbacks as the application fills them. The engine knows none
// of the user interface's classes; through these it makes, checks and stores them. They are
// plain functions: what they need of the session they reach through the one central
// interface (CCentralInterface::Get) and through the hooks the areas set at start-up.
//
// Every callback but 20 runs on the thread the engine client runs the operation on, normally
// the GUI thread. Callback 20 (store all states) may run on a connection's event thread: it
// then sets the session-ending flag at once, hands its work to the GUI thread and waits for
// it, so that the queue, the request map and the areas' states are only ever touched by the
// GUI thread. The GUI thread runs it from its event loop or, when it is itself waiting for
// that connection's thread (the engine port's waits), inside that wait (ConnectionHandoff): the
// two threads never wait for each other.
#ifndef APP_SHELL_CENTRAL_ENGINE_CALLBACKS_H
#define APP_SHELL_CENTRAL_ENGINE_CALLBACKS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/client_callbacks.h"

class vaulder_object_unique_id;
class vaulder_serialized_object;
namespace platform {
class MessageTarget;
}

namespace vaulder_app {

// Class tags of the user interface's serializable classes.
enum FrontEndClassTag : uint32_t {
  kTagDocument = 0x10000,
  kTagDocumentMetadata = 0x10001,
  kTagDocumentVersionMetadata = 0x10004,
  kTagDocumentPrivateData = 0x10005,
  kTagDocState = 0x10006,
  kTagMessage = 0x10007,
  kTagMessageMetadata = 0x10008,
  kTagMessageVersionMetadata = 0x10009,
  kTagMessagePrivateData = 0x1000A,
  kTagMsgState = 0x1000B,
  kTagBackupJob = 0x1000C,
  kTagBackupJobMetadata = 0x1000D,
  kTagBackupState = 0x10010,
  kTagChatMessage = 0x10012,
  kTagChatState = 0x10013,
};

// What the areas lend the callbacks once their classes exist. Unset, the callback answers
// none (logged) and the engine treats that one object or operation as failed.
struct EngineCallbackHooks {
  // A document's unique-id key from its header (name, then folder path elements); empty when
  // the header gives none.
  std::function<std::vector<std::string>(const vaulder_serialized_object& header)> document_key;
  // The unique id of a key at the office security level.
  std::function<bool(const std::vector<std::string>& key, vaulder_object_unique_id& out)>
      make_unique_id;
  // A new message header and metadata with subject, sender, recipients and body set.
  std::function<bool(const std::string& subject, const std::string& sender,
                     const std::vector<std::string>& recipients, const std::string& body,
                     std::unique_ptr<vaulder_serialized_object>& header,
                     std::unique_ptr<vaulder_serialized_object>& metadata)>
      make_message;
};

// The hooks the callbacks use (GUI thread sets them before the engine opens).
EngineCallbackHooks& CallbackHooks();

// The table: 18 vaulder_client_post_event, 19 `frame_target`.
vaulder_client_callbacks MakeClientCallbacks(platform::MessageTarget* frame_target);

// The callbacks by their names, for tests and the table above.
uint32_t GetHeaderObjectClassCallback(uint32_t type);
uint32_t GetMetadataObjectClassCallback(uint32_t type);
uint32_t GetVersionMetadataObjectClassCallback(uint32_t type, uint32_t kind);
uint32_t GetPrivateDataObjectClassCallback(uint32_t type);
uint32_t GetPersistentStateObjectClassCallback(int32_t kind);
std::unique_ptr<vaulder_serialized_object> GetPrivateDataDefaultObjectCallback(int32_t type);
std::unique_ptr<vaulder_serialized_object> GetPersistentStateDefaultObjectCallback(int32_t kind);
void GetUniqueIDCallback(uint32_t type, const vaulder_serialized_object& header,
                         vaulder_object_unique_id& out);
// The log's subject: "User Manager Log (user) YYYY-MM-DD HH:MM:SS" in local time.
std::string UserManagerLogSubject(const std::string& user_name, int64_t time);
void CreateUserManagerLogCallback(const std::string& user_name, int64_t time,
                                  const std::string& text, int32_t& object_type,
                                  std::unique_ptr<vaulder_serialized_object>& header,
                                  std::unique_ptr<vaulder_serialized_object>& metadata,
                                  ClearBuffer& unique_id, vaulder_serialized_object& share_list);
void StoreAllStatesCallback(bool connection_lost);

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_ENGINE_CALLBACKS_H
