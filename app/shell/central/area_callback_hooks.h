// The engine callbacks' hooks as the program sets them: the document classes give a document's
// unique-id key, the engine port makes the id at the office's level, and the message classes
// make the user manager's log message. Without them every document another member makes is
// refused at the merge and no log message is made.
#ifndef APP_SHELL_CENTRAL_AREA_CALLBACK_HOOKS_H
#define APP_SHELL_CENTRAL_AREA_CALLBACK_HOOKS_H

#include <memory>
#include <string>
#include <vector>

class vaulder_serialized_object;

namespace vaulder_app {

class ObjectsPort;

// A document header's unique-id key (its name, then its folders); empty for any other record
// or a header without a name.
std::vector<std::string> DocumentUniqueIdKey(const vaulder_serialized_object& header);

// A new message header and metadata with these fields; false when a class cannot be made.
bool MakeMessageObjects(const std::string& subject, const std::string& sender,
                        const std::vector<std::string>& recipients, const std::string& body,
                        std::unique_ptr<vaulder_serialized_object>& header,
                        std::unique_ptr<vaulder_serialized_object>& metadata);

// Sets `CallbackHooks()` over the engine port's objects role (GUI thread, before the engine
// opens); `port` outlives the hooks until `ClearAreaCallbackHooks`.
void InstallAreaCallbackHooks(ObjectsPort& port);
void ClearAreaCallbackHooks();

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_AREA_CALLBACK_HOOKS_H
