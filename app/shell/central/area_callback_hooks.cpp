/*
 * Ties the engine's callbacks to the document and message classes by filling the one table that
 * CallbackHooks() returns. A document header is turned into a key by the first hook, and the
 * second hook passes a key to the port to get an id.
 */
#include "app/shell/central/area_callback_hooks.h"

#include "app/core/engine_port.h"
#include "app/records/document.h"
#include "app/records/message.h"
#include "app/shell/central/engine_callbacks.h"

namespace vaulder_app {

std::vector<std::string> DocumentUniqueIdKey(const vaulder_serialized_object& header) {
  std::vector<std::string> key;
  const auto* document = dynamic_cast<const VaulderDocument*>(&header);
  // The cast gives null for a record of another class; a document without a name stops here too,
  // before its folders alone could make a key.
  if (document == nullptr || document->GetLeadingString().empty()) return key;
  VaulderDocument::BuildUniqueID(document->GetLeadingString(), document->GetPathFolders(), key);
  return key;
}

bool MakeMessageObjects(const std::string& subject, const std::string& sender,
                        const std::vector<std::string>& recipients, const std::string& body,
                        std::unique_ptr<vaulder_serialized_object>& header,
                        std::unique_ptr<vaulder_serialized_object>& metadata) {
  auto message = std::make_unique<VaulderMessage>();
  message->Subject = subject;
  message->Sender = sender;
  message->Recipients = recipients;
  auto message_metadata = std::make_unique<VaulderMessageMetadata>();
  message_metadata->Body = body;
  // The out parameters are set only once both objects are built.
  header = std::move(message);
  metadata = std::move(message_metadata);
  return true;
}

void InstallAreaCallbackHooks(ObjectsPort& port) {
  EngineCallbackHooks& hooks = CallbackHooks();
  hooks.document_key = DocumentUniqueIdKey;
  // The engine calls this on its own thread while it holds its lock; the port's call takes
  // the same (re-entrant) lock.
  hooks.make_unique_id = [&port](const std::vector<std::string>& key,
                                 vaulder_object_unique_id& out) {
    return port.make_object_unique_id(key, out);
  };
  hooks.make_message = MakeMessageObjects;
}

// Assigning a fresh table also drops the lambda that holds the reference to the port.
void ClearAreaCallbackHooks() { CallbackHooks() = EngineCallbackHooks{}; }

}  // namespace vaulder_app
