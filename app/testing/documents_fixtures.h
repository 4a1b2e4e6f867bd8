// Doubles of the documents area's seams for tests and gallery pages: the recording engine port
// answering object summaries from documents the test describes (`RecordingDocumentsPort`, each
// summary filled only with the parts asked for, so a getter of a part not asked for stops as it
// does over the real engine), the central interface as the area sees it
// (`RecordingDocumentsCentral`) and the document list's rows (`RecordingDocumentList`).
#ifndef APP_TESTING_DOCUMENTS_FIXTURES_H
#define APP_TESTING_DOCUMENTS_FIXTURES_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_seams.h"
#include "app/records/doc_state.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/testing/recording_engine_port.h"

namespace vaulder_app::testing {

// One object as the fake engine holds it.
struct DocFacts {
  uint64_t id = 0;
  uint32_t type = 1;
  int64_t timestamp = 1;
  std::string name = "a.doc";
  std::vector<std::string> folders = {"Users", "u's documents"};
  std::string status = "Draft";
  int32_t tasks_status = 0;
  std::string creator = "other";
  std::string modifier = "other";
  bool locked = false;
  bool locked_locally = false;
  bool locked_remotely = false;
  std::string lock_holder;
  uint32_t permissions = 0xFFF;
  // Share-list right tests of the logged-in user.
  bool may_lock = true;
  bool may_override = false;
  bool share_bit_8 = true;
  bool author_bits = true;
  bool may_delete = true;
  uint32_t last_complete_version = 1;
  std::string version_creator = "u";
  bool incomplete_version = false;
  bool uploading = false;
  double upload_value = 0.0;
  bool synchronizing = false;
  double synchronize_progress = 0.0;
  bool unsynchronized = false;
  uint64_t versions_size = 100;
  uint64_t unsynchronized_size = 0;
  uint32_t share_list_timestamp = 0;
  std::string share_list_modifier = "u";
  int32_t flag = 0;
  bool hidden = false;
  int32_t last_read_version = 1;
  // The newest version (0: the last complete one), the share list's members with their
  // permission words, the header's automatic e-mail notification flag. Without version ids
  // the newest version alone is described, its metadata's file size the versions' size.
  uint32_t current_version = 0;
  std::vector<std::pair<std::string, uint32_t>> share_list;
  bool automatic_email = false;
  // The edits' rights (share-list bits 0x10|0x20, 0x200, 0x800) and, when not empty, every
  // version's id (each complete, with metadata describing it as "version <id>").
  bool notes_bits = true;
  bool roll_back_bit = true;
  bool may_modify_share_list = true;
  std::vector<uint32_t> version_ids;
  // The header's notes and tasks summary: change counters and who changed them last.
  int32_t note_counter = 0;
  std::string note_modifier;
  int32_t task_counter = 0;
  std::string task_modifier;
};

// A state's stored bytes, as the engine keeps them, and a state read back from such bytes
// (none when they do not read).
std::vector<uint8_t> StoredDocStateBytes(vaulder_serialized_object& state);
std::unique_ptr<CDocState> ReadStoredDocState(const std::vector<uint8_t>& bytes);

// The recording engine port with the documents area's answers: the session as `ready`,
// `online` and `offline` say, the objects put in, and the stores and reads recorded.
class RecordingDocumentsPort : public RecordingEnginePort {
 public:
  void Put(const DocFacts& facts) { objects[facts.id] = facts; }
  void Remove(uint64_t id) { objects.erase(id); }

  bool is_session_ready() override { return ready; }
  bool is_online_session() override { return online; }
  bool is_offline_session() override { return offline; }
  bool get_object_info(uint64_t object_id, uint32_t mask, vaulder_object_info& out) override;
  bool fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) override;
  bool current_user_may_lock_object(uint64_t object_id, bool& out) override;
  bool current_user_may_override_lock(uint64_t object_id, bool& out) override;
  bool current_user_has_share_bit_8(uint64_t object_id, bool& out) override;
  bool current_user_has_share_bits_64_128_256(uint64_t object_id, bool& out) override;
  bool current_user_may_delete_object(uint64_t object_id, bool& out) override;
  bool current_user_has_null_key(bool& out) override;
  bool store_local_persistent_state(int32_t kind, vaulder_serialized_object* state) override;
  bool test_delta(uint64_t object_id, int file, bool& small) override;
  bool get_last_known_object_timestamps(int64_t& object_timestamp,
                                        int64_t& private_data_timestamp) override;
  bool get_union_share_list(const std::vector<uint64_t>& object_ids,
                            vaulder_object_share_list& out) override;
  // The edits' questions: the rights of DocFacts, the common share list combined from the
  // objects' lists, a unique id (left null; the texts recorded), an empty user list and share
  // groups unless `no_user_list`.
  bool current_user_has_share_bits_16_32(uint64_t object_id, bool& out) override;
  bool current_user_has_share_bit_512(uint64_t object_id, bool& out) override;
  bool current_user_may_modify_share_list(uint64_t object_id, bool& out) override;
  bool get_common_share_list(const std::vector<uint64_t>& object_ids,
                             vaulder_object_share_list& out) override;
  bool make_object_unique_id(const std::vector<std::string>& texts,
                             vaulder_object_unique_id& out) override;
  bool get_user_info(std::unique_ptr<vaulder_user_info>& out) override;
  bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) override;
  // A member of `members` as a record with that full name and e-mail address; any other
  // name as the recording port answers it (no record).
  bool get_user(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override;
  bool no_user_list = false;
  struct Member {
    std::string full_name;
    std::string email;
  };
  std::map<std::string, Member> members;
  std::vector<std::vector<std::string>> unique_id_texts;

  std::map<uint64_t, DocFacts> objects;
  // Called first by every get_object_info, on the reading thread.
  std::function<void(uint64_t object_id)> on_read;
  bool ready = true;
  bool online = true;
  bool offline = false;
  bool null_key = false;
  bool delta_small = true;
  bool delta_works = true;
  int64_t last_object_timestamp = 0;
  int64_t last_private_data_timestamp = 0;
  // What the test reads: summaries by id with their masks, the stores (the last one's bytes)
  // and the ids of each union share list asked for.
  std::vector<std::pair<uint64_t, uint32_t>> reads;
  int stores = 0;
  std::vector<uint8_t> stored_bytes;
  std::vector<std::vector<uint64_t>> union_requests;
};

class RecordingDocumentsCentral final : public DocumentsCentral {
 public:
  bool IsClosing() override { return closing; }
  DocConnectionState GetConnectionState() override { return state; }
  bool IsWaitingForServer() override { return waiting; }
  bool IsStarted() override { return started; }
  std::string GetUserName() override { return user; }
  std::string GetOfficeName() override { return office; }
  std::string GetUserRootFolder() override { return root; }
  std::string GetTempFolder() override { return root + "temp/"; }
  std::string GetWorkingFolder() override { return root + "work/"; }
  std::string GetCopyFolder() override { return root + "copy/"; }
  const COptions* GetUserOptions() override { return &options; }
  const COfficeOptions* GetOfficeOptions() override { return &policy; }
  StateRetrieval RetrieveDocumentState(std::unique_ptr<CDocState>& out) override;
  // Notes the size of the work files the stream would read (`stored_file_bytes`) and answers
  // `store_answer`.
  WorkFileStore StoreDocumentState(CDocState& state,
                                   std::unique_ptr<ConstructorInputStream> files) override;
  void SecureDeleteFiles(const std::vector<std::string>& files) override {
    deleted.insert(deleted.end(), files.begin(), files.end());
  }
  void SetActiveType(int32_t type, uint32_t filter_id) override {
    activations.push_back({type, filter_id});
  }
  void SetStatusText(const std::string& text) override { status_text = text; }
  void SetStatusMessage(const std::string& text) override { status_messages.push_back(text); }
  void AddLogMessage(const std::string& text) override { log_messages.push_back(text); }
  void DebugLog(const std::string& text) override { debug.push_back(text); }
  void UpdateTrayIcon() override { ++tray_updates; }
  int32_t AskDoubleClick(uint64_t id, bool& remember) override {
    ++double_click_questions;
    double_click_id = id;
    remember = remember_answer;
    return double_click_answer;
  }
  void SetDoubleClickOption(int32_t option) override { options.DocumentDoubleClickAction = option; }

  bool closing = false;
  DocConnectionState state = kDocOnline;
  bool waiting = false;
  bool started = true;
  std::string user = "u";
  std::string office = "o";
  std::string root = "/data/u - o/";
  COptions options;
  COfficeOptions policy;
  // RetrieveDocumentState hands out this state (null: a new one), or fails as set.
  std::unique_ptr<CDocState> stored_state;
  StateRetrieval retrieval = StateRetrieval::kRead;
  int retrievals = 0;
  int32_t double_click_answer = -1;
  bool remember_answer = false;
  int double_click_questions = 0;
  uint64_t double_click_id = 0;  // the document the last question was about
  std::vector<std::string> deleted;
  std::vector<std::pair<int32_t, uint32_t>> activations;
  std::string status_text;
  std::vector<std::string> status_messages;
  std::vector<std::string> log_messages;
  std::vector<std::string> debug;
  int tray_updates = 0;
  WorkFileStore store_answer{true, true, false};
  // When set, the store goes here instead (a test over the real engine).
  std::function<WorkFileStore(CDocState&, std::unique_ptr<ConstructorInputStream>)> store_hook;
  int work_file_stores = 0;
  uint64_t stored_file_bytes = 0;
};

class RecordingDocumentList final : public DocumentList {
 public:
  void SetRows(const std::vector<int64_t>& ids) override;
  void Clear() override { rows.clear(); }
  void SetDocumentRow(const DocumentRow& row) override;
  bool HasRow(int64_t object_id) override { return Find(object_id) != nullptr; }
  void DeleteRow(int64_t object_id) override;
  int RowCount() override { return static_cast<int>(rows.size()); }
  std::vector<int64_t> GetSelectedIds() override { return selected; }
  void Redisplay() override { ++redisplays; }
  void EnsureVisible(int64_t object_id) override { visible.push_back(object_id); }
  void SelectOnly(int64_t object_id) override {
    selected = {object_id};
    visible.push_back(object_id);
  }

  // The ids of the rows, in row order.
  std::vector<int64_t> Ids() const;
  DocumentRow* Find(int64_t object_id);

  std::vector<DocumentRow> rows;  // an empty row has only its id
  std::vector<int64_t> selected;
  int redisplays = 0;
  std::vector<int64_t> visible;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_DOCUMENTS_FIXTURES_H
