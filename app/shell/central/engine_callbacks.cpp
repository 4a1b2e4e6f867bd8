/*
 * Supplies the engine client with functions that map object types and state kinds to class tags,
 * build default objects, derive unique ids, write the user manager log message and store the
 * session's state. MakeClientCallbacks puts them in one table, which the engine calls through. The
 * tag functions are plain switches, while work that needs the document or message classes goes
 * through the hooks in CallbackHooks, which must be set before it is asked for. An unknown type or
 * an unset hook ends in a log line and an empty answer. Storing the states is the one step that
 * may have to change threads.
 */
#include "app/shell/central/engine_callbacks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <ctime>

#include "app/core/action_types.h"
#include "app/core/connection_handoff.h"
#include "app/core/front_end_object_builder.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_list.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder_app {
namespace {

// What another member chose (an object type or state kind this client has no class for)
// answers none, logged: the engine then refuses that one object instead of this client
// stopping at every synchronisation that meets it.
uint32_t NoTag(const char* callback, int64_t value) {
  // The cast makes the argument fit %lld where int64_t is a plain long.
  vaulder::WriteLogLine(vaulder::StringPrintf("CCentralInterface::%s: no class for %lld", callback,
                                              static_cast<long long>(value)));
  // Zero can't be mistaken for a class, since the front-end tags start at 0x10000.
  return 0;
}

// Turns a tag into a new object for the two default-object callbacks. Tag 0 means the caller found
// no class: that is logged under the caller's name with the rejected value, and the builder is not
// called.
std::unique_ptr<vaulder_serialized_object> MakeOrNone(uint32_t tag, const char* callback,
                                                      int64_t value) {
  if (tag == 0) {
    NoTag(callback, value);
    return nullptr;
  }
  return VaulderFrontEndObjectBuilder(tag);
}

}  // namespace

// The hooks live in a function-local static, made on the first call, so there is no start-up order
// to respect. Callers get a reference to the one shared object, and a hook set through it is seen
// by later callbacks. Nothing here locks it.
EngineCallbackHooks& CallbackHooks() {
  static EngineCallbackHooks hooks;
  return hooks;
}

uint32_t GetHeaderObjectClassCallback(uint32_t type) {
  switch (type) {
    case kDocumentObject:
      return kTagDocument;
    case kMessageObject:
      return kTagMessage;
    case kBackupJobObject:
      return kTagBackupJob;
    default:
      return NoTag("GetHeaderObjectClassCallback", type);
  }
}

uint32_t GetMetadataObjectClassCallback(uint32_t type) {
  switch (type) {
    case kDocumentObject:
      return kTagDocumentMetadata;
    case kMessageObject:
      return kTagMessageMetadata;
    case kBackupJobObject:
      return kTagBackupJobMetadata;
    default:
      return NoTag("GetMetadataObjectClassCallback", type);
  }
}

// Kind 1 is the only version metadata with classes here. Another kind is refused before the type
// is looked at, so the log shows the kind; with kind 1 a bad type is logged instead. Backup jobs
// have no version metadata tag and are refused too.
uint32_t GetVersionMetadataObjectClassCallback(uint32_t type, uint32_t kind) {
  if (kind != 1) return NoTag("GetVersionMetadataObjectClassCallback", kind);
  switch (type) {
    case kDocumentObject:
      return kTagDocumentVersionMetadata;
    case kMessageObject:
      return kTagMessageVersionMetadata;
    default:
      return NoTag("GetVersionMetadataObjectClassCallback", type);
  }
}

uint32_t GetPrivateDataObjectClassCallback(uint32_t type) {
  switch (type) {
    case kDocumentObject:
      return kTagDocumentPrivateData;
    case kMessageObject:
      return kTagMessagePrivateData;
    default:
      return NoTag("GetPrivateDataObjectClassCallback", type);
  }
}

// The kinds are not contiguous: 4 has no class and takes the default branch like any unknown
// number.
uint32_t GetPersistentStateObjectClassCallback(int32_t kind) {
  switch (kind) {
    case 1:
      return kTagDocState;
    case 2:
      return kTagMsgState;
    case 3:
      return kTagBackupState;
    case 5:
      return kTagChatState;
    default:
      return NoTag("GetPersistentStateObjectClassCallback", kind);
  }
}

// The tag stays 0 for a type without private data, backup jobs included, and MakeOrNone then logs
// the type and answers none.
std::unique_ptr<vaulder_serialized_object> GetPrivateDataDefaultObjectCallback(int32_t type) {
  uint32_t tag = 0;
  if (type == kDocumentObject) tag = kTagDocumentPrivateData;
  if (type == kMessageObject) tag = kTagMessagePrivateData;
  return MakeOrNone(tag, "GetPrivateDataDefaultObjectCallback", type);
}

std::unique_ptr<vaulder_serialized_object> GetPersistentStateDefaultObjectCallback(int32_t kind) {
  // The kind is tested first because the tag lookup logs an unknown kind itself, and MakeOrNone
  // would log it again. This list must match the cases of GetPersistentStateObjectClassCallback: a
  // kind added only there would still get no default object.
  const bool known = kind == 1 || kind == 2 || kind == 3 || kind == 5;
  const uint32_t tag = known ? GetPersistentStateObjectClassCallback(kind) : 0;
  return MakeOrNone(tag, "GetPersistentStateDefaultObjectCallback", kind);
}

// Only documents get a unique id, made in two steps: one hook reads the key from the header, the
// other turns the key into the id. Every path without an id sets the output to null, so no earlier
// value is left in it.
void GetUniqueIDCallback(uint32_t type, const vaulder_serialized_object& header,
                         vaulder_object_unique_id& out) {
  // Null is the normal answer for these two types, so it is not logged.
  if (type == kMessageObject || type == kBackupJobObject) return out.set_null();
  if (type != kDocumentObject) {
    NoTag("GetUniqueIDCallback", type);
    return out.set_null();
  }
  const EngineCallbackHooks& hooks = CallbackHooks();
  std::vector<std::string> key;
  if (hooks.document_key) key = hooks.document_key(header);
  bool empty = key.empty();
  if (!empty && key.front().empty()) empty = true;
  // The order matters: make_unique_id runs only with a usable key and only if the hook is set, as
  // calling an empty std::function throws.
  if (empty || !hooks.make_unique_id || !hooks.make_unique_id(key, out)) {
    // A header with an empty name is another member's making.
    vaulder::WriteLogLine("CCentralInterface::GetUniqueIDCallback: document header gives no key");
    // Also clears what a failed make_unique_id may have written.
    out.set_null();
  }
}

// For user "anna" and time 0 on a machine set to UTC this gives "User Manager Log (anna)
// 1970-01-01 00:00:00". localtime_r fills the local struct instead of a shared one, so calls on
// different threads don't disturb each other.
std::string UserManagerLogSubject(const std::string& user_name, int64_t time) {
  const time_t seconds = static_cast<time_t>(time);
  struct tm parts {};
  localtime_r(&seconds, &parts);
  // The stamp takes 19 characters and the terminator for a four-digit year.
  char stamp[32];
  strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &parts);
  return vaulder::StringPrintf("User Manager Log (%s) %s", user_name.c_str(), stamp);
}

void CreateUserManagerLogCallback(const std::string& user_name, int64_t time,
                                  const std::string& text, int32_t& object_type,
                                  std::unique_ptr<vaulder_serialized_object>& header,
                                  std::unique_ptr<vaulder_serialized_object>& metadata,
                                  ClearBuffer& unique_id, vaulder_serialized_object& share_list) {
  object_type = kMessageObject;
  unique_id.Clear();
  // A share list of another class is left as it is, without a log line.
  if (auto* list = dynamic_cast<vaulder_object_share_list*>(&share_list)) {
    list->set_manager(user_name);
  }
  const EngineCallbackHooks& hooks = CallbackHooks();
  // The user is both the sender and the sole recipient.
  if (!hooks.make_message || !hooks.make_message(UserManagerLogSubject(user_name, time), user_name,
                                                 {user_name}, text, header, metadata)) {
    vaulder::WriteLogLine("CCentralInterface::CreateUserManagerLogCallback: no message made");
    // A failed hook may have filled one of the two; both are dropped so that the engine never gets
    // half a message.
    header.reset();
    metadata.reset();
  }
}

void StoreAllStatesCallback(bool connection_lost) {
  // The lambda looks the central interface up when it runs, not now, because it may run later on
  // another thread; if there is none by then, it does nothing. The flag is captured by value.
  auto run = [connection_lost] {
    if (CCentralInterface* central = CCentralInterface::Get()) {
      central->StoreAllStates(connection_lost);
    }
  };
  QCoreApplication* application = QCoreApplication::instance();
  // Without an application object there is no event loop to hand the work to, so it runs here. On
  // the GUI thread it must also run directly, as queueing it and waiting would make the thread
  // wait for itself.
  if (application == nullptr || QThread::currentThread() == application->thread()) {
    run();
    return;
  }
  // A connection's event thread. From now on nothing is sent, even before the GUI thread gets
  // to the steps (the flag is atomic).
  if (CCentralInterface* central = CCentralInterface::Get()) central->SetSessionEnding();
  // The GUI thread runs the four steps while this one waits, so that they are complete when
  // the engine client goes on: from its event loop, or at once when it starts to wait for this
  // thread itself (the engine port's waits), so the two never wait for each other.
  ConnectionHandoff::Instance().HandOver(run, [application] {
    // The queued call only wakes the GUI thread's event loop to run whatever is pending; the work
    // itself was given to HandOver.
    QMetaObject::invokeMethod(
        application, [] { ConnectionHandoff::Instance().RunPending(); }, Qt::QueuedConnection);
  });
}

vaulder_client_callbacks MakeClientCallbacks(platform::MessageTarget* frame_target) {
  vaulder_client_callbacks c;
  c.object_builder = VaulderFrontEndObjectBuilder;
  c.header_object_class = GetHeaderObjectClassCallback;
  c.metadata_object_class = GetMetadataObjectClassCallback;
  c.version_metadata_object_class = GetVersionMetadataObjectClassCallback;
  c.private_data_object_class = GetPrivateDataObjectClassCallback;
  c.user_options_class = COptions::get_class_tag_callback;
  c.office_options_class = COfficeOptions::get_class_tag_callback;
  c.persistent_state_object_class = GetPersistentStateObjectClassCallback;
  // Chat has a single class, so there is no type to choose by and no refusal.
  c.chat_class = [] { return static_cast<uint32_t>(kTagChatMessage); };
  c.private_data_default_object = GetPrivateDataDefaultObjectCallback;
  c.default_user_options = COptions::CreateDefaultUserOptionsCallback;
  c.default_office_options = COfficeOptions::CreateDefaultOfficeOptionsCallback;
  c.persistent_state_default_object = GetPersistentStateDefaultObjectCallback;
  c.key_expiry_months = COfficeOptions::GetKeyExpiryMonthsCallback;
  c.unique_id = GetUniqueIDCallback;
  c.user_manager_log = CreateUserManagerLogCallback;
  c.streaming_settings = COptions::GetStreamingSettingsCallback;
  c.event_poster = vaulder_client_post_event;
  // The frame's message target may be none, so the context can be null.
  c.context = frame_target;
  c.store_all_states = StoreAllStatesCallback;
  return c;
}

}  // namespace vaulder_app
