/*
 * Keeps message drafts across sessions by saving what the open compose windows hold, together with
 * drafts left from before, the filter cache and the filter shown last. Each window shares a
 * ComposeSnapshot with the state, so bufferize copies text from snapshots and calls no window
 * method. Registering or removing a window ends in Store, which hands the whole object to the
 * store set by SetStore. The windows mutex must be free before Store is called, because bufferize
 * locks it and std::mutex is not recursive.
 */
#include "app/records/msg_state.h"

#include "app/records/wiping.h"
#include "engine/base/fatal_error.h"
#include "engine/serialization/serialization_exception.h"
#include "engine/serialization/serializer.h"

using vaulder_app::WipeString;
using vaulder_app::WipeStrings;
using vaulder_app::WipeValue;
using vaulder_app::WipeValues;

// Every copy clears its own content when it dies, including the temporary records bufferize makes.
// A new member that holds message content needs its own wipe here.
ComposeMsgInfo::~ComposeMsgInfo() {
  WipeValue(Kind);
  WipeValue(OriginalMessageId);
  WipeStrings(Recipients);
  WipeString(Subject);
  WipeString(Body);
  WipeValues(IdChain);
}

void ComposeMsgInfo::Fill(int32_t kind, uint64_t original_message_id, bool read_receipt,
                          const std::vector<std::string>& recipients, const std::string& subject,
                          const std::string& body, const std::vector<uint64_t>& id_chain) {
  Kind = kind;
  OriginalMessageId = original_message_id;
  ReadReceipt = read_receipt;
  Recipients = recipients;
  Subject = subject;
  Body = body;
  IdChain = id_chain;
}

// The same calls write and read, so their order is the record layout. Moving one makes stored
// records unreadable.
void ComposeMsgInfo::Bufferize(vaulder_serializer& s) {
  s.bufferize(Kind);
  s.bufferize(OriginalMessageId);
  s.bufferize(ReadReceipt);
  s.bufferize(Recipients);
  s.bufferize(Subject);
  s.bufferize(Body);
  s.bufferize(IdChain);
}

bool ComposeMsgInfo::operator==(const ComposeMsgInfo& o) const {
  return Kind == o.Kind && OriginalMessageId == o.OriginalMessageId &&
         ReadReceipt == o.ReadReceipt && Recipients == o.Recipients && Subject == o.Subject &&
         Body == o.Body && IdChain == o.IdChain;
}

void ComposeSnapshot::Set(const ComposeMsgInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  info_ = info;
}

// Recipients alone do not count: a window with two addresses but an empty subject and body is not
// saved.
bool ComposeSnapshot::HasComposeContent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return compose_ && (!info_.Subject.empty() || !info_.Body.empty());
}

// For a view window `out` keeps what it held before the call.
bool ComposeSnapshot::Get(ComposeMsgInfo& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!compose_) return false;
  out = info_;
  return true;
}

CMsgState::CachedFilterInfo::~CachedFilterInfo() { WipeValues(Ids); }

CMsgState::CMsgState()
    : cached_filters_(std::make_unique<CachedFilters>()),
      saved_masks_(std::make_unique<SavedMasks>()) {}

CMsgState::~CMsgState() = default;

// The old cache is freed here, so references taken earlier from GetCachedFilters or GetSavedMasks
// dangle afterwards.
void CMsgState::ReplaceCache(std::unique_ptr<CachedFilters> filters,
                             std::unique_ptr<SavedMasks> masks) {
  cached_filters_ = std::move(filters);
  saved_masks_ = std::move(masks);
}

void CMsgState::bufferize(vaulder_serializer& s) {
  if (s.is_storing()) {
    // Records are collected first because their count precedes them in the stream and depends on
    // which windows have content. The lock is released before any serializing.
    std::vector<ComposeMsgInfo> open;
    {
      std::lock_guard<std::mutex> lock(windows_mutex_);
      for (const auto& [id, entry] : windows_) {
        ComposeMsgInfo info;
        if (entry.snapshot != nullptr && entry.snapshot->HasComposeContent() &&
            entry.snapshot->Get(info)) {
          // ComposeMsgInfo declares its copy operations and so has no move: this copies, and the
          // local `info` is wiped at the end of the pass.
          open.push_back(std::move(info));
        }
      }
    }
    uint32_t count = static_cast<uint32_t>(open.size() + unsent_.size());
    s.bufferize(count);
    uint32_t written = 0;
    for (ComposeMsgInfo& info : open) {
      info.Bufferize(s);
      ++written;
    }
    for (const auto& info : unsent_) {
      info->Bufferize(s);
      ++written;
    }
    // The reader trusts the count to find where the records end. With two open drafts and one
    // unsent record, both numbers must be 3.
    if (written != count) VAULDER_FATAL("CMsgState::bufferize");
    // When false, neither timestamps nor filters nor masks follow, and the next value is
    // ActiveFilter.
    bool cache = cache_recorded_ && cached_filters_ != nullptr && saved_masks_ != nullptr;
    s.bufferize(cache);
    if (cache) {
      s.bufferize(cached_filters_->LastObjectTimestamp);
      s.bufferize(cached_filters_->LastPrivateDataTimestamp);
      uint32_t filters = static_cast<uint32_t>(cached_filters_->Filters.size());
      s.bufferize(filters);
      for (const auto& filter : cached_filters_->Filters) {
        s.bufferize(filter->FilterId);
        s.bufferize(filter->Ids);
      }
      s.bufferize(saved_masks_->Ids);
      s.bufferize(saved_masks_->Masks);
    }
    s.bufferize(ActiveFilter);
    return;
  }
  uint32_t count = 0;
  s.bufferize(count);
  // Records are appended to unsent_, and filters below to the cache, so reading expects a newly
  // built object.
  for (uint32_t i = 0; i < count; ++i) {
    auto info = std::make_unique<ComposeMsgInfo>();
    info->Bufferize(s);
    // Another client's or a damaged state: refused like a state of another version, so the
    // area starts fresh instead of stopping at every start.
    if (info->Kind < 0 || info->Kind > 3) {
      vaulder::throw_serialization_failure("CMsgState::bufferize: compose kind out of range");
    }
    unsent_.push_back(std::move(info));
  }
  bool cache = false;
  s.bufferize(cache);
  if (cache) {
    s.bufferize(cached_filters_->LastObjectTimestamp);
    s.bufferize(cached_filters_->LastPrivateDataTimestamp);
    uint32_t filters = 0;
    s.bufferize(filters);
    for (uint32_t i = 0; i < filters; ++i) {
      auto filter = std::make_unique<CachedFilterInfo>();
      s.bufferize(filter->FilterId);
      s.bufferize(filter->Ids);
      cached_filters_->Filters.push_back(std::move(filter));
    }
    s.bufferize(saved_masks_->Ids);
    s.bufferize(saved_masks_->Masks);
    // The two arrays are parallel, so three ids with two masks would leave a message without its
    // mask.
    if (saved_masks_->Ids.size() != saved_masks_->Masks.size()) {
      vaulder::throw_serialization_failure("CMsgState::bufferize: saved ids and masks differ");
    }
  }
  s.bufferize(ActiveFilter);
}

void CMsgState::AddFrame(MsgStateWindow* window) {
  if (window == nullptr) VAULDER_FATAL_TEXT("CMsgState::AddFrame", "null window");
  const int32_t id = window->GetComposeId();
  {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    if (id < 0 || windows_.count(id) != 0) VAULDER_FATAL("CMsgState::AddFrame");
    // The map keeps a plain pointer to the window but shares ownership of the snapshot.
    windows_[id] = WindowEntry{window, window->GetComposeSnapshot()};
  }
  Store();
}

MsgStateWindow* CMsgState::GetFrameWnd(int32_t compose_id, bool remove, bool* now_empty) {
  MsgStateWindow* window = nullptr;
  {
    std::lock_guard<std::mutex> lock(windows_mutex_);
    auto it = windows_.find(compose_id);
    if (it == windows_.end()) VAULDER_FATAL("CMsgState::GetFrameWnd");
    window = it->second.window;
    if (remove) windows_.erase(it);
    // Taken under the same lock as the erase, so the answer matches this removal even if another
    // thread changes the map next.
    if (now_empty != nullptr) *now_empty = windows_.empty();
  }
  if (remove) Store();
  return window;
}

std::vector<MsgStateWindow*> CMsgState::Windows() const {
  std::lock_guard<std::mutex> lock(windows_mutex_);
  std::vector<MsgStateWindow*> out;
  for (const auto& [id, entry] : windows_) out.push_back(entry.window);
  return out;
}

size_t CMsgState::WindowCount() const {
  std::lock_guard<std::mutex> lock(windows_mutex_);
  return windows_.size();
}

// While closing_ is set, windows can leave the map without a write, so the last stored state still
// holds their drafts.
void CMsgState::Store() {
  if (closing_ || store_ == nullptr) return;
  bool null_key = true;
  if (!store_->HasNullKey(null_key) || null_key) return;
  if (!store_->StoreMessageState(*this)) {
    VAULDER_FATAL_TEXT("CCentralInterface::StoreState", "state object storage failed");
  }
}
