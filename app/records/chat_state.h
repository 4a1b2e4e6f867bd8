// The chat area's records: the record of one chat for its log document (`ChatStateInfo`), an
// item kept for a chat whose window does not exist yet (`ChatOrphan`), a chat window's log as
// styled lines (`ChatLog`) and the area's local persistent state (`CChatState`, kind 5).
//
// Serialized form of CChatState (class tag 0x10013, version 2 only):
//   record count (u32) = open windows + pending logs
//   per record: trust level (u32), start time (u64), end time (u64), participants (string
//     list), log (string, RTF)
// The open windows' records come first (in chat id order), then the pending logs. Read back,
// every record is a pending log with an empty creator; the window and orphan maps stay empty.
//
// Threads: the state is stored at the end of a connection, which may run beside the GUI
// thread. The window map and the pending logs are guarded by `mutex_`; each window's record
// and log are guarded by the window (ChatStateWindow), so storing never reads a widget.
#ifndef APP_RECORDS_CHAT_STATE_H
#define APP_RECORDS_CHAT_STATE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/records/chat.h"
#include "engine/serialization/serialized_class.h"
#include "security_tools/rtf/rtf_document.h"

// One chat's record for its log document.
struct ChatStateInfo {
  ChatStateInfo() = default;
  ChatStateInfo(const ChatStateInfo&) = default;
  ChatStateInfo& operator=(const ChatStateInfo&) = default;
  ~ChatStateInfo();

  // The stored record (the creator is not part of it).
  void Bufferize(vaulder_serializer& serializer);
  bool operator==(const ChatStateInfo& other) const;

  int32_t TrustLevel = 0;  // 1 untrusted, 2 indirectly trusted, 3 fully trusted
  int64_t StartTime = 0;   // seconds since 1970
  int64_t EndTime = 0;     // equal to the start until the chat is ended
  std::string Creator;
  std::vector<std::string> Participants;  // sorted case-insensitively
  std::string Log;                        // RTF, captured when the chat is ended
};

// An item that came for a chat whose window does not exist yet: a departure (`Departed`) or
// a chat item (`Item`), exactly one of them, and its arrival time (never 0).
struct ChatOrphan {
  ~ChatOrphan();
  std::string Departed;
  std::unique_ptr<VaulderChat> Item;
  int64_t Arrival = 0;
};

// A chat window's log: the lines it shows, in order, each a header line (grey) or a message
// line. The window's pane shows them and the log document is written from them, never from
// a widget. Any thread.
class ChatLog {
 public:
  struct Line {
    std::string text;
    bool header = false;
  };
  // Called after each append, outside the lock, on the appending thread.
  using Listener = std::function<void(const Line&)>;

  ChatLog() = default;
  ChatLog(const ChatLog&) = delete;
  ChatLog& operator=(const ChatLog&) = delete;
  ~ChatLog();

  void SetListener(Listener listener);
  void AppendLine(const std::string& text, bool header);
  std::vector<Line> Lines() const;
  size_t LineCount() const;
  // One paragraph per line; header lines grey (0x808080).
  vaulder::RtfDocument ToRtfDocument() const;
  // ToRtfDocument through vaulder::WriteRtf.
  std::string ToRtf() const;

  static constexpr uint32_t kHeaderColour = 0x808080;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;  // guarded by mutex_
  Listener listener_;        // guarded by mutex_
};

// An open chat window as the state knows it.
class ChatStateWindow {
 public:
  virtual ~ChatStateWindow() = default;
  // A copy of the chat's record. Any thread.
  virtual ChatStateInfo GetChatStateInfo() const = 0;
  // Stamps the end: the end time, the end line, the log captured as RTF. Any thread.
  virtual void EndChat() = 0;
};

class CChatState : public vaulder::serialized_class<CChatState, 0x10013, 2, 2> {
 public:
  using Orphans = std::vector<std::unique_ptr<ChatOrphan>>;

  CChatState();
  ~CChatState() override;

  void bufferize(vaulder_serializer& serializer) override;

  // Registers the window of `chat_id`; null, a zero id or a registered id are broken
  // invariants.
  void AddFrame(uint64_t chat_id, ChatStateWindow* window);
  // The window of `chat_id`, or null.
  ChatStateWindow* FindFrame(uint64_t chat_id) const;
  // Takes the window out of the map; an absent id is a broken invariant.
  ChatStateWindow* RemoveFrame(uint64_t chat_id);
  // The windows in chat id order.
  std::vector<std::pair<uint64_t, ChatStateWindow*>> Frames() const;
  size_t FrameCount() const;

  void AddPendingLog(std::unique_ptr<ChatStateInfo> info);
  size_t PendingLogCount() const;
  // Copies of the pending logs, in order.
  std::vector<ChatStateInfo> PendingLogs() const;
  // Removes the pending log at `index` (out of range: a broken invariant).
  void RemovePendingLog(size_t index);

  // Orphans live only in memory (GUI thread).
  void AddOrphan(uint64_t chat_id, std::unique_ptr<ChatOrphan> orphan);
  // The chat's orphans, removed from the map; empty when there are none.
  Orphans TakeOrphans(uint64_t chat_id);
  bool HasOrphans(uint64_t chat_id) const { return orphans_.count(chat_id) != 0; }

 private:
  mutable std::mutex mutex_;
  std::map<uint64_t, ChatStateWindow*> frames_;          // guarded by mutex_; not owned
  std::vector<std::unique_ptr<ChatStateInfo>> pending_;  // guarded by mutex_
  std::map<uint64_t, Orphans> orphans_;                  // GUI thread
};

#endif  // APP_RECORDS_CHAT_STATE_H
