// CMsgState: the message area's local persistent state (kind 2): the open message windows,
// the compose content kept from the last session, the filter cache with the per-message
// command masks and the filter shown last.
//
// Serialized form (class tag 0x1000B, version 3 only):
//   N (varint32), N compose records: kind (varint32), original message id (u64 varint),
//     read receipt (bool), recipients (string list), subject (string), body (string),
//     id chain (u64 array)
//   cache present (bool); when 1: last known object timestamp and private-data timestamp
//     (u64 varints), filter count (varint32), per filter its id (varint32) and ids (u64 array),
//     then the saved message ids and the saved masks (u64 arrays)
//   active filter (varint32)
// The open compose windows are written first (those with a subject or body), then the unsent
// records; read back, all of them are unsent records.
//
// Threads: the windows keep their compose copy current on the GUI thread; the state may be
// written on another thread (the end of a connection). The window map and every copy are
// guarded, so a write never reads a widget.
#ifndef APP_RECORDS_MSG_STATE_H
#define APP_RECORDS_MSG_STATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/serialization/serialized_class.h"

// The content of one compose window.
struct ComposeMsgInfo {
  static constexpr int32_t kNew = 0;
  static constexpr int32_t kReply = 1;
  static constexpr int32_t kForward = 2;

  ComposeMsgInfo() = default;
  ComposeMsgInfo(const ComposeMsgInfo&) = default;
  ComposeMsgInfo& operator=(const ComposeMsgInfo&) = default;
  ~ComposeMsgInfo();

  void Fill(int32_t kind, uint64_t original_message_id, bool read_receipt,
            const std::vector<std::string>& recipients, const std::string& subject,
            const std::string& body, const std::vector<uint64_t>& id_chain);
  void Bufferize(vaulder_serializer& serializer);
  bool operator==(const ComposeMsgInfo& other) const;

  int32_t Kind = -1;
  uint64_t OriginalMessageId = 0;
  bool ReadReceipt = false;
  std::vector<std::string> Recipients;
  std::string Subject;
  std::string Body;
  std::vector<uint64_t> IdChain;
};

// A compose window's content as the state reads it: a copy the window replaces on every edit,
// under its own lock.
class ComposeSnapshot {
 public:
  // Not a compose window (a view window): never written.
  void SetViewWindow() {
    std::lock_guard<std::mutex> lock(mutex_);
    compose_ = false;
  }
  void Set(const ComposeMsgInfo& info);
  // A compose window whose subject or body is not empty.
  bool HasComposeContent() const;
  // False for a view window.
  bool Get(ComposeMsgInfo& out) const;

 private:
  mutable std::mutex mutex_;
  bool compose_ = true;
  ComposeMsgInfo info_;
};

// An open message window as the state knows it. GUI thread only.
class MsgStateWindow {
 public:
  virtual ~MsgStateWindow() = default;
  virtual int32_t GetComposeId() const = 0;
  virtual std::shared_ptr<ComposeSnapshot> GetComposeSnapshot() const = 0;
};

// Where the state is stored: the engine client's null-key test and its store of local
// persistent state kind 2.
class MsgStateStore {
 public:
  virtual ~MsgStateStore() = default;
  // False when the test itself fails.
  [[nodiscard]] virtual bool HasNullKey(bool& null_key) = 0;
  [[nodiscard]] virtual bool StoreMessageState(vaulder_serialized_object& state) = 0;
};

class CMsgState : public vaulder::serialized_class<CMsgState, 0x1000B, 3, 3> {
 public:
  struct CachedFilterInfo {
    ~CachedFilterInfo();
    int32_t FilterId = 0;
    std::vector<uint64_t> Ids;
  };
  struct CachedFilters {
    uint64_t LastObjectTimestamp = 0;
    uint64_t LastPrivateDataTimestamp = 0;
    std::vector<std::unique_ptr<CachedFilterInfo>> Filters;
  };
  struct SavedMasks {
    std::vector<uint64_t> Ids;
    std::vector<uint64_t> Masks;
  };

  CMsgState();
  ~CMsgState() override;

  void bufferize(vaulder_serializer& serializer) override;

  void SetStore(MsgStateStore* store) { store_ = store; }
  void SetClosing(bool closing) { closing_ = closing; }
  bool IsClosing() const { return closing_; }
  void SetCacheRecorded(bool recorded) { cache_recorded_ = recorded; }

  // The next window's compose id (then one more).
  int32_t TakeComposeId() { return next_compose_id_++; }

  // Registers `window` under its compose id and stores the state. Null, a negative or a
  // registered id are broken invariants.
  void AddFrame(MsgStateWindow* window);
  // The window of `compose_id` (unknown: a broken invariant); with `remove` it leaves the map
  // and the state is stored. `now_empty` tells whether no window is left.
  MsgStateWindow* GetFrameWnd(int32_t compose_id, bool remove, bool* now_empty = nullptr);
  // The registered windows in compose-id order.
  std::vector<MsgStateWindow*> Windows() const;
  size_t WindowCount() const;

  // Stores the state unless closing; nothing when the null-key test fails or the user has
  // no key set yet. A failed store is a broken invariant.
  void Store();

  std::vector<std::unique_ptr<ComposeMsgInfo>>& UnsentMessages() { return unsent_; }
  CachedFilters& GetCachedFilters() { return *cached_filters_; }
  SavedMasks& GetSavedMasks() { return *saved_masks_; }
  void ReplaceCache(std::unique_ptr<CachedFilters> filters, std::unique_ptr<SavedMasks> masks);
  int32_t ActiveFilter = 201;

 private:
  struct WindowEntry {
    MsgStateWindow* window = nullptr;
    std::shared_ptr<ComposeSnapshot> snapshot;
  };

  MsgStateStore* store_ = nullptr;
  bool cache_recorded_ = false;
  bool closing_ = false;
  int32_t next_compose_id_ = 0;
  mutable std::mutex windows_mutex_;
  std::map<int32_t, WindowEntry> windows_;
  std::vector<std::unique_ptr<ComposeMsgInfo>> unsent_;
  std::unique_ptr<CachedFilters> cached_filters_;
  std::unique_ptr<SavedMasks> saved_masks_;
};

#endif  // APP_RECORDS_MSG_STATE_H
