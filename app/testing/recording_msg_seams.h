// Doubles of the message area's seams: the recording engine port with messages held in memory
// (FakeMsgEngine), filters held in memory (MemoryMsgFilters), a central interface that records
// what it is asked (RecordingMsgCentral) and dialogs that answer as the test says
// (RecordingMsgDialogs).
#ifndef APP_TESTING_RECORDING_MSG_SEAMS_H
#define APP_TESTING_RECORDING_MSG_SEAMS_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/email_notification_params.h"
#include "app/messages/msg_seams.h"
#include "app/records/message.h"
#include "app/records/msg_state.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/testing/recording_engine_port.h"
#include "engine/records/object_info.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/serialization/serializer.h"
#include "engine/streams/output_stream.h"

namespace vaulder_app::testing {

// The recording engine port with the message area's answers: messages, users and the message
// state held in memory.
class FakeMsgEngine final : public RecordingEnginePort {
 public:
  // One stored message. A test usually changes these fields through the reference that Add
  // returns, and get_object_info copies out the parts its mask asks for.
  struct Object {
    uint32_t type = 2;
    VaulderMessage header;
    VaulderMessageMetadata metadata;
    VaulderMessagePrivateData private_data;
    bool unsynchronized = false;
    bool synchronizing = false;
    bool incomplete = false;
    bool locked_remotely = false;
    int64_t created = 1700000000;
    vaulder_object_share_list share_list;
  };
  // The kind of the persistent state, not an object type, although Object::type also defaults to
  // 2. Storing and retrieving state both refuse any other kind.
  static constexpr int32_t kMessageKind = 2;
  // The ordered map makes fetch_object_ids list ids in ascending order, and it keeps references
  // from Add valid while further messages are added.
  std::map<uint64_t, Object> objects;
  std::vector<std::unique_ptr<vaulder_user>> users;  // the user list's clones come from these
  std::map<std::string, std::string> full_names;
  bool online = true, offline = false, ready = true;
  bool null_key = false, may_delete = true;
  // Counts accepted stores only; a refused one changes neither this nor the stored bytes.
  int stores = 0;
  std::vector<uint8_t> stored_state;  // the last state stored, as its envelope
  // What the next retrieval hands out. Storing a state does not fill it, so a test that wants a
  // round trip has to set it itself.
  std::unique_ptr<CMsgState> retrieved;
  // The two defaults differ, so a caller that mixes up the two timestamps gets a visibly different
  // result.
  int64_t object_timestamp = 5000, private_data_timestamp = 6000;

  // Adding an id that exists already replaces its sender, recipients and subject and keeps its
  // flags, metadata and other fields.
  Object& Add(uint64_t id, const std::string& sender, std::vector<std::string> recipients,
              const std::string& subject = "Subject") {
    Object& object = objects[id];
    object.header.Sender = sender;
    object.header.Recipients = std::move(recipients);
    object.header.Subject = subject;
    return object;
  }

  // An unknown id answers false and leaves the output untouched. Otherwise the caller gets copies,
  // so changing the result does not change the stored message.
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) override {
    const auto found = objects.find(id);
    if (found == objects.end()) return false;
    Object& o = found->second;
    // The header bit is added to the mask because the header is filled in whatever the caller
    // asked for. A request for the lock alone thus begins with both the lock and the header bits.
    out.begin(mask | vaulder_object_info::kHeader, o.type, id, 1);
    out.get_header_object() = std::make_unique<VaulderMessage>(o.header);
    if ((mask & vaulder_object_info::kMetadata) != 0) {
      out.get_metadata_object() = std::make_unique<VaulderMessageMetadata>(o.metadata);
    }
    if ((mask & vaulder_object_info::kPrivateData) != 0) {
      out.get_private_data_object() = std::make_unique<VaulderMessagePrivateData>(o.private_data);
    }
    // The three flags come from the stored object, but the size of the versions is reported as 0
    // for each message.
    if ((mask & vaulder_object_info::kVersionSummary) != 0) {
      out.get_is_unsynchronized() = o.unsynchronized;
      out.get_is_synchronizing() = o.synchronizing;
      out.get_has_incomplete_version() = o.incomplete;
      out.get_versions_size() = 0;
    }
    if ((mask & vaulder_object_info::kLock) != 0) out.get_is_locked_remotely() = o.locked_remotely;
    if ((mask & vaulder_object_info::kShareList) != 0) out.get_share_list() = o.share_list;
    if ((mask & vaulder_object_info::kCreation) != 0) out.get_create_time() = o.created;
    // Set outside the mask checks, so each successful answer carries the same fixed size.
    out.get_header_metadata_size() = 100;
    return true;
  }
  // Finding nothing is still a success: asking for type 3 when all objects have type 2 gives true
  // and an empty list.
  bool fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) override {
    out.clear();
    for (const auto& [id, o] : objects) {
      if (o.type == object_type) out.push_back(id);
    }
    return true;
  }
  // The caller receives clones in a fresh list, so it may change or drop them without touching
  // `users`.
  bool get_user_info(std::unique_ptr<vaulder_user_info>& out) override {
    out = std::make_unique<vaulder_user_info>();
    for (const auto& user : users) out->add(user->clone());
    return true;
  }
  bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) override {
    out = std::make_unique<vaulder_share_groups>();
    return true;
  }
  // An unknown name answers true with a null user, so callers must test the pointer and not just
  // the result. This differs from get_user_full_name, which answers false.
  bool get_user(const std::string& name, std::unique_ptr<vaulder_user>& out) override {
    out.reset();
    for (const auto& user : users) {
      // The loop runs to the end, so if two users share a name the later one is handed out.
      if (user->get_username() == name) out = user->clone();
    }
    return true;
  }
  // Reads `full_names` and not `users`: a user added only to the list has no full name here, and
  // the call fails without touching the output.
  bool get_user_full_name(const std::string& name, std::string& out) override {
    const auto found = full_names.find(name);
    if (found == full_names.end()) return false;
    out = found->second;
    return true;
  }
  // Messages whose delete question cannot be answered; the others answer `may_delete`
  // unless listed in `may_delete_ids` (then true).
  std::set<uint64_t> unanswerable, may_delete_ids;
  // The unanswerable set is checked first and wins. With `may_delete` false and 5 in
  // `may_delete_ids`, id 5 answers true and id 6 false; if 5 is also unanswerable, the call fails
  // and the output keeps its value.
  bool current_user_may_delete_object(uint64_t id, bool& out) override {
    if (unanswerable.count(id) != 0) return false;
    out = may_delete || may_delete_ids.count(id) != 0;
    return true;
  }
  bool current_user_has_null_key(bool& out) override {
    out = null_key;
    return true;
  }
  // The state is serialized during the call and the pointer is not kept, so the caller may change
  // or free its object afterwards. A wrong kind or a null state is refused before anything is
  // counted.
  bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) override {
    if (kind != kMessageKind || state == nullptr) return false;
    ++stores;
    vaulder_serialization_buffer buffer;
    vaulder_serializer serializer(buffer);
    serializer.serialize(*state);
    // Replaces the earlier bytes, and copies only the used part of the buffer.
    stored_state.assign(buffer.data(), buffer.data() + buffer.used_size());
    return true;
  }
  bool get_local_persistent_state(int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
                                  std::unique_ptr<OutputStream>, ProgressCallback,
                                  platform::MessageTarget*, std::string&) override {
    if (kind != kMessageKind) return false;
    // Ownership moves to the caller, so a second call answers true with a null state unless the
    // test has set `retrieved` again. The stream, callback and target are ignored.
    state = std::move(retrieved);
    return true;
  }
  bool get_last_known_object_timestamps(int64_t& objects_ts, int64_t& private_data) override {
    objects_ts = object_timestamp;
    private_data = private_data_timestamp;
    return true;
  }
  // These three answers come from the plain fields above and do not follow open, start or stop
  // calls. A test that switches to offline has to set `online` and `offline` together.
  bool is_online_session() override { return online; }
  bool is_offline_session() override { return offline; }
  bool is_session_ready() override { return ready; }
};

// The message objects of a FakeMsgEngine, for the search dialog; a test overrides what it
// watches or slows down.
class ForwardingMsgEngine : public RecordingEnginePort {
 public:
  // Keeps only a reference, so the inner engine must outlive this one. Calls other than the two
  // forwarded below are answered by this object's own recording port and do not see the inner
  // engine's users or state.
  explicit ForwardingMsgEngine(FakeMsgEngine& inner) : inner_(inner) {}
  bool get_object_info(uint64_t id, uint32_t mask, vaulder_object_info& out) override {
    return inner_.get_object_info(id, mask, out);
  }
  bool fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) override {
    return inner_.fetch_object_ids(object_type, out);
  }

 private:
  FakeMsgEngine& inner_;
};

// Each filter is a set of ids, so adding an id twice keeps it once and lists come out in ascending
// order.
class MemoryMsgFilters final : public MsgFilters {
 public:
  std::map<uint32_t, std::set<uint64_t>> filters;
  std::vector<uint32_t> selected;
  bool bold = false;

  bool IsFilterAvailable(uint32_t filter_id) override {
    // Both ends are included: 201 and 207 are available, 200 and 208 are not. The other methods do
    // not check this range and accept any filter id.
    return filter_id >= 201 && filter_id <= 207;
  }
  void AddObjIDToFilter(uint32_t filter_id, uint64_t id) override { filters[filter_id].insert(id); }
  void AddObjIDsToFilter(uint32_t filter_id, const std::vector<uint64_t>& ids) override {
    filters[filter_id].insert(ids.begin(), ids.end());
  }
  // If 201 and 203 both hold id 9, removing 9 with 203 in `keep` leaves it in 203 alone. A filter
  // that becomes empty stays in the map.
  void RemoveObjIDFromAllFilters(uint64_t id, const std::vector<uint32_t>& keep) override {
    for (auto& [filter, ids] : filters) {
      if (std::find(keep.begin(), keep.end(), filter) == keep.end()) ids.erase(id);
    }
  }
  std::vector<uint64_t> GetObjIDsInFilter(uint32_t filter_id) override {
    // Looking up a filter that was never filled creates it empty, so the answer is an empty list.
    // The same happens in IsObjIDInFilter.
    const auto& ids = filters[filter_id];
    return {ids.begin(), ids.end()};
  }
  void RemoveAllObjIDsFromFilter(uint32_t filter_id) override { filters[filter_id].clear(); }
  bool IsObjIDInFilter(uint64_t id, uint32_t filter_id) override {
    return filters[filter_id].count(id) != 0;
  }
  void SetUnreadMessagesBold(bool on) override { bold = on; }
  void UpdateObjectCounts() override {}
  void SelectFilter(uint32_t filter_id) override { selected.push_back(filter_id); }
  bool focus = false;
  bool HasFocus() override { return focus; }
  // The filters that hold `id`, ascending.
  std::vector<uint32_t> Of(uint64_t id) {
    std::vector<uint32_t> out;
    for (const auto& [filter, ids] : filters) {
      if (ids.count(id) != 0) out.push_back(filter);
    }
    return out;
  }
};

// A message list held in memory: rows by id, the selection as the test sets it, the preview.
class RecordingMsgList final : public MsgListView {
 public:
  // Filled rows live here and rows still to be filled live in `on_demand`; together they are the
  // list that HasRow and RowCount report.
  std::map<uint64_t, MsgRow> rows;
  std::vector<uint64_t> selected;
  bool by_date = false;
  std::map<uint64_t, int64_t> on_demand;  // rows waiting to be filled, with their dates
  MsgPreview preview;
  int previews = 0, preview_clears = 0;

  bool IsSortedByDate() override { return by_date; }
  // Replaces the whole list: filled rows are dropped and each id waits with date 0 until
  // SetRowOnDemand gives it one. The selection and the preview stay as they are.
  void SetRowsOnDemand(const std::vector<uint64_t>& ids) override {
    rows.clear();
    on_demand.clear();
    for (const uint64_t id : ids) on_demand[id] = 0;
  }
  void SetRowOnDemand(uint64_t id, int64_t created) override { on_demand[id] = created; }
  uint64_t PreviewId() override { return preview.id; }
  void ShowPreview(const MsgPreview& message) override {
    preview = message;
    ++previews;
  }
  void Clear() override {
    rows.clear();
    on_demand.clear();
  }
  // Filling a row takes it off the waiting map so that it is counted once. With 4 and 5 waiting,
  // filling 4 leaves one row in each map and RowCount stays 2.
  void SetRow(const MsgRow& row) override {
    rows[row.id] = row;
    on_demand.erase(row.id);
  }
  // The id may be in either map, so both are erased; an id in neither is ignored. `selected` is
  // not adjusted, so a test that needs the selection to shrink must change it.
  void DeleteRow(uint64_t id) override {
    rows.erase(id);
    on_demand.erase(id);
  }
  bool HasRow(uint64_t id) override { return rows.count(id) != 0 || on_demand.count(id) != 0; }
  std::vector<uint64_t> SelectedIds() override { return selected; }
  int32_t RowCount() override { return static_cast<int32_t>(rows.size() + on_demand.size()); }
  // Does not check that the row exists, so a test can see exactly which id the caller asked for.
  void SelectOnly(uint64_t id) override { selected = {id}; }
  void Redisplay() override {}
  void SelectAll() override {}
  // The preview goes back to its default value, and PreviewId then answers that default's id.
  // Clears are counted apart from `previews`.
  void ClearPreview() override {
    preview = MsgPreview{};
    ++preview_clears;
  }
};

// The fields with a preset value are mostly answers a test may change before or between calls; the
// lists and counters collect what the message area asked for.
class RecordingMsgCentral final : public MsgCentral {
 public:
  std::string user = "carol", full_name = "Carol Clark", office = "orrinvale";
  int32_t connection = 1;
  bool transaction = false, shutdown = false, ending = false, active = true, started = true;
  COfficeOptions office_options;
  COptions user_options;
  int32_t key_expiry = -1;
  int32_t next_group = 1;
  std::vector<std::unique_ptr<Action>> queued;
  int pumps = 0;
  std::vector<uint32_t> shown_filters;
  std::string status;
  std::vector<std::string> log;
  std::string welcome = "Welcome to the office.";

  std::string GetUserName() override { return user; }
  std::string GetUserFullName() override { return full_name; }
  std::string GetOfficeName() override { return office; }
  int32_t GetConnectionState() override { return connection; }
  bool IsTransaction() override { return transaction; }
  bool IsShutdownPending() override { return shutdown; }
  bool IsSessionEnding() override { return ending; }
  bool IsMessagesActive() override { return active; }
  bool AreInterfacesStarted() override { return started; }
  void ShowMessagesFilter(uint32_t filter_id) override { shown_filters.push_back(filter_id); }
  const COfficeOptions& GetOfficeOptions() override { return office_options; }
  const COptions& GetUserOptions() override { return user_options; }
  int32_t GetKeyExpiryMonths() override { return key_expiry; }
  // Hands out the current number and then advances: the first group is 1, the next 2.
  int32_t NewActionGroupId() override { return next_group++; }
  // Takes ownership and only stores the action. Nothing here runs it, so a test that wants its
  // effect must take it from `queued` and run it.
  bool EnqueueAction(std::unique_ptr<Action> action, bool) override {
    queued.push_back(std::move(action));
    return true;
  }
  void PostPumpActions() override { ++pumps; }
  void SetStatusCountText(const std::string& text) override { status = text; }
  void SetStatusMessage(const std::string& text, const std::vector<std::string>& lines) override {
    // The text and its detail lines go to separate lists. `log_lines` runs on across messages with
    // no mark between them, and DebugLog text goes to `log` instead.
    status_messages.push_back(text);
    log_lines.insert(log_lines.end(), lines.begin(), lines.end());
  }
  std::vector<std::string> status_messages;
  std::vector<std::string> log_lines;
  void UpdateTrayIcon() override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void DebugLog(const std::string& text) override { log.push_back(text); }
  std::string GetWelcomeMessageText() override { return welcome; }
  SpellChecker* GetSpellChecker() override { return nullptr; }
  std::string temp_folder;  // MakeUniqueTempSubdir's answer
  std::vector<std::string> deleted, archives;
  bool archive_queued = true;
  // Creates no folder and gives the same answer each time, so a test that writes files must make
  // the folder and set `temp_folder` first.
  std::string MakeUniqueTempSubdir() override { return temp_folder; }
  // Only records the path; the file itself stays on disk.
  void SecureDeleteFile(const std::string& path) override { deleted.push_back(path); }
  bool CreateMessageArchive(const std::string& path) override {
    // Recorded before the answer is given, so a path is listed even when `archive_queued` is
    // false.
    archives.push_back(path);
    return archive_queued;
  }
};

// No window opens: each call adds a line to `shown` in call order and returns at once with the
// answer the test has set.
class RecordingMsgDialogs final : public MsgDialogs {
 public:
  std::vector<std::string> shown;  // "inform: text", "warn: text", "ask: text"
  // Answers both AskYesNo and AskYesNoWarning; the prefix in `shown`, "ask: " or "confirm: ",
  // tells which one was called.
  bool yes = true;
  int key_signing_answer = 1;
  int picker_answer = 1;
  std::vector<std::string> picked;  // what the picker puts in the list on OK
  std::vector<std::string> remove_in_signing;

  void Inform(QWidget*, const std::string& text, const std::string&) override {
    shown.push_back("inform: " + text);
  }
  void Warn(QWidget*, const std::string& text, const std::string&) override {
    shown.push_back("warn: " + text);
  }
  bool AskYesNo(QWidget*, const std::string& text, const std::string&) override {
    shown.push_back("ask: " + text);
    return yes;
  }
  int KeySigningOnDemand(QWidget*, vaulder_user_info&, int32_t mode,
                         vaulder_object_share_list& list,
                         std::vector<std::unique_ptr<vaulder_user_key_signature>>&) override {
    shown.push_back("key signing " + std::to_string(mode));
    // The names are removed whatever `key_signing_answer` is, so a test can pair a shortened list
    // with any answer.
    for (const std::string& name : remove_in_signing) list.remove(name);
    return key_signing_answer;
  }
  int ShareListPicker(QWidget*, const std::string& title, const std::string&,
                      vaulder_object_share_list& list, vaulder_user_info&,
                      vaulder_share_groups*) override {
    shown.push_back("picker " + title);
    // Only answer 1 changes the list, and it replaces the list instead of adding to it: with
    // `picked` empty the caller gets an empty list back. Any other answer leaves the list as it
    // was given.
    if (picker_answer == 1) {
      list.remove_all();
      for (const std::string& name : picked) list.set_permissions(name, 1);
    }
    return picker_answer;
  }
  int archive_answer = 2;
  int ArchiveChoice(QWidget*, bool has_selection) override {
    shown.push_back(has_selection ? "archive choice, selection" : "archive choice");
    return archive_answer;
  }
  void ViewWarning(QWidget*) override { shown.push_back("view warning"); }
  bool AskYesNoWarning(QWidget*, const std::string& text, const std::string&) override {
    shown.push_back("confirm: " + text);
    return yes;
  }
  int mark_hidden_answer = 1;
  int ConfirmMarkHidden(QWidget*) override {
    shown.push_back("mark hidden");
    return mark_hidden_answer;
  }
  // The flag dialog's answer and, for "Set Flag", the flag and note it hands back; what it was
  // given is recorded as "flag <state> <note>[ mixed][ read-only]".
  int flag_answer = 2;
  int32_t flag_chosen = 1;
  std::string note_chosen;
  int FlagMessages(QWidget*, int32_t& flag, std::string& note, bool mixed,
                   bool read_only) override {
    // Recorded before the outputs are written, so the line shows what the caller passed in. Flag 2
    // with the note "call" and mixed set gives "flag 2 call mixed".
    shown.push_back("flag " + std::to_string(flag) + " " + note + (mixed ? " mixed" : "") +
                    (read_only ? " read-only" : ""));
    // With any other answer, including the default 2, the caller's flag and note are left alone.
    if (flag_answer == 1200) {
      flag = flag_chosen;
      note = note_chosen;
    }
    return flag_answer;
  }
  // The audit entries' action codes and users of the audits shown, one list per page.
  std::vector<std::vector<std::pair<int32_t, std::string>>> audits;
  // The object id goes to `shown` and the entries to `audits`. Codes and names are copied out as
  // plain pairs, so they can be checked after the caller's object info is gone.
  void ShowAudit(QWidget*, vaulder_object_info& info, const vaulder_user_info&) override {
    shown.push_back("audit " + std::to_string(info.get_object_id()));
    std::vector<std::pair<int32_t, std::string>> entries;
    for (const vaulder_object_audit_info* audit : info.get_audits()) {
      entries.emplace_back(audit->action, audit->user_name);
    }
    audits.push_back(std::move(entries));
  }
  std::vector<EMAIL_NOTIFICATION_PARAMS> notifications;
  void EmailNotification(const EMAIL_NOTIFICATION_PARAMS& params) override {
    shown.push_back("email notification");
    notifications.push_back(params);
  }
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_MSG_SEAMS_H
