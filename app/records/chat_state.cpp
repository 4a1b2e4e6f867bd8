/*
 * Holds what the chat area must remember: open windows by chat id, records waiting as pending
 * logs, and orphans. When the state is stored, each open window is asked for a copy of its record,
 * and these are written together with the pending logs; reading turns them all into pending logs.
 * ChatLog collects a window's lines, passes each to a listener and renders them as RTF. One mutex
 * guards windows and pending logs, another guards each log, and the orphan map has none.
 */
#include "app/records/chat_state.h"

#include "app/records/wiping.h"
#include "engine/base/fatal_error.h"
#include "engine/serialization/serializer.h"
#include "security_tools/rtf/rtf_writer.h"

using vaulder_app::WipeString;
using vaulder_app::WipeStrings;

// ---- ChatStateInfo -----------------------------------------------------------------------------

ChatStateInfo::~ChatStateInfo() {
  // The struct declares copy operations and no move, so even std::move copies it; each copy wipes
  // its own strings here.
  WipeString(Creator);
  WipeStrings(Participants);
  WipeString(Log);
}

// One sequence serves both directions. The locals start from the members; storing writes them out
// and the assignments at the end change nothing, while reading overwrites them and the assignments
// carry the values back. Creator is left as it is.
void ChatStateInfo::Bufferize(vaulder_serializer& s) {
  auto trust = static_cast<uint32_t>(TrustLevel);
  auto start = static_cast<uint64_t>(StartTime);
  auto end = static_cast<uint64_t>(EndTime);
  s.bufferize(trust);
  s.bufferize(start);
  s.bufferize(end);
  s.bufferize(Participants);
  s.bufferize(Log);
  TrustLevel = static_cast<int32_t>(trust);
  StartTime = static_cast<int64_t>(start);
  EndTime = static_cast<int64_t>(end);
}

bool ChatStateInfo::operator==(const ChatStateInfo& o) const {
  return TrustLevel == o.TrustLevel && StartTime == o.StartTime && EndTime == o.EndTime &&
         Creator == o.Creator && Participants == o.Participants && Log == o.Log;
}

// Item needs no wiping here, since the VaulderChat destructor wipes its own strings.
ChatOrphan::~ChatOrphan() { WipeString(Departed); }

// ---- ChatLog -----------------------------------------------------------------------------------

ChatLog::~ChatLog() {
  for (Line& line : lines_) WipeString(line.text);
}

void ChatLog::SetListener(Listener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

void ChatLog::AppendLine(const std::string& text, bool header) {
  Listener listener;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back({text, header});
    // The listener is copied under the lock and called after it is released, so it may call Lines
    // or AppendLine without deadlocking on the non-recursive mutex. A listener being replaced by
    // SetListener can therefore still receive one last line, and with two appending threads the
    // calls may arrive in a different order from the stored lines.
    listener = listener_;
  }
  if (listener) listener(Line{text, header});
}

std::vector<ChatLog::Line> ChatLog::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

size_t ChatLog::LineCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_.size();
}

vaulder::RtfDocument ChatLog::ToRtfDocument() const {
  vaulder::RtfDocument document;
  vaulder::RtfCharFormat header;
  header.color = kHeaderColour;
  const vaulder::RtfCharFormat message;
  std::lock_guard<std::mutex> lock(mutex_);
  document.paragraphs.reserve(lines_.size());
  for (const Line& line : lines_) {
    vaulder::RtfParagraph paragraph;
    vaulder::AppendRun(paragraph, line.text, line.header ? header : message);
    document.paragraphs.push_back(std::move(paragraph));
  }
  return document;
}

std::string ChatLog::ToRtf() const {
  vaulder::RtfDocument document = ToRtfDocument();
  std::string rtf = vaulder::WriteRtf(document);
  // The document is a second copy of the conversation, so its runs are wiped once the RTF has been
  // written.
  for (vaulder::RtfParagraph& paragraph : document.paragraphs) {
    for (vaulder::RtfRun& run : paragraph.runs) WipeString(run.text);
  }
  return rtf;
}

// ---- CChatState --------------------------------------------------------------------------------

CChatState::CChatState() = default;
CChatState::~CChatState() = default;

void CChatState::bufferize(vaulder_serializer& s) {
  if (s.is_storing()) {
    std::vector<ChatStateInfo> records;
    {
      // The lock covers only the copying, not the serializing. GetChatStateInfo runs with mutex_
      // held, so an implementation must not call this class's locking methods. Two windows and
      // three pending logs give a count of 5, read back later as five pending logs.
      std::lock_guard<std::mutex> lock(mutex_);
      for (const auto& [id, window] : frames_) records.push_back(window->GetChatStateInfo());
      for (const auto& info : pending_) records.push_back(*info);
    }
    auto count = static_cast<uint32_t>(records.size());
    s.bufferize(count);
    for (ChatStateInfo& record : records) record.Bufferize(s);
    return;
  }
  uint32_t count = 0;
  s.bufferize(count);
  // Everything is read before the lock is taken, so a failed read leaves pending_ untouched. The
  // records are appended to those already there, not put in their place.
  std::vector<std::unique_ptr<ChatStateInfo>> read;
  for (uint32_t i = 0; i < count; ++i) {
    auto info = std::make_unique<ChatStateInfo>();
    info->Bufferize(s);
    read.push_back(std::move(info));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& info : read) pending_.push_back(std::move(info));
}

// The map keeps a bare pointer that bufferize calls through, so the window must be taken out with
// RemoveFrame before it is destroyed.
void CChatState::AddFrame(uint64_t chat_id, ChatStateWindow* window) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (window == nullptr || chat_id == 0 || frames_.count(chat_id) != 0) {
    VAULDER_FATAL("CChatState::AddFrame");
  }
  frames_[chat_id] = window;
}

ChatStateWindow* CChatState::FindFrame(uint64_t chat_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = frames_.find(chat_id);
  return it == frames_.end() ? nullptr : it->second;
}

// From here on bufferize no longer writes this chat's record unless it is also added as a pending
// log.
ChatStateWindow* CChatState::RemoveFrame(uint64_t chat_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = frames_.find(chat_id);
  if (it == frames_.end()) VAULDER_FATAL("CChatState::RemoveFrame");
  ChatStateWindow* window = it->second;
  frames_.erase(it);
  return window;
}

std::vector<std::pair<uint64_t, ChatStateWindow*>> CChatState::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A snapshot, so the caller can remove frames while looping over it.
  return {frames_.begin(), frames_.end()};
}

size_t CChatState::FrameCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_.size();
}

// The record must not be null: bufferize and PendingLogs dereference each element.
void CChatState::AddPendingLog(std::unique_ptr<ChatStateInfo> info) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(std::move(info));
}

size_t CChatState::PendingLogCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

std::vector<ChatStateInfo> CChatState::PendingLogs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ChatStateInfo> out;
  for (const auto& info : pending_) out.push_back(*info);
  return out;
}

void CChatState::RemovePendingLog(size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= pending_.size()) VAULDER_FATAL("CChatState::RemovePendingLog");
  // Later logs move down by one: after removing index 0 of A, B, C, B is at 0. To remove several
  // by index, start from the highest.
  pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
}

void CChatState::AddOrphan(uint64_t chat_id, std::unique_ptr<ChatOrphan> orphan) {
  orphans_[chat_id].push_back(std::move(orphan));
}

CChatState::Orphans CChatState::TakeOrphans(uint64_t chat_id) {
  Orphans out;
  const auto it = orphans_.find(chat_id);
  if (it == orphans_.end()) return out;
  out = std::move(it->second);
  // Moving the list out would leave its key behind and HasOrphans would stay true, so the entry is
  // erased as well. A second call returns an empty list.
  orphans_.erase(it);
  return out;
}
