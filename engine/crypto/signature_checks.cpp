#include "engine/crypto/signature_checks.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/base/secure_memory.h"

namespace vaulder {

namespace {

// This thread's open scopes (at most one of the two).
thread_local signature_check_stream* t_stream = nullptr;
thread_local const vaulder_crypto_manager* t_streaming_manager = nullptr;
thread_local const signature_check_answers* t_answers = nullptr;
thread_local const vaulder_crypto_manager* t_answering_manager = nullptr;

size_t hash_of(const uint8_t* bytes, uint32_t size) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(bytes), size));
}

template <typename Bytes>
size_t hash_of(const Bytes& bytes) {
  return hash_of(bytes.GetData(), bytes.GetSize());
}

bool same_bytes(const check_bytes& a, const uint8_t* bytes, uint32_t length) {
  return a.GetSize() == length && (length == 0 || std::memcmp(a.GetData(), bytes, length) == 0);
}

constexpr size_t kWakeBatch = 8;

void require_no_scope(const char* function) {
  if (t_stream != nullptr || t_answers != nullptr) VAULDER_FATAL(function);
}

}  // namespace

check_bytes& check_bytes::operator=(const check_bytes& other) {
  if (this != &other) static_cast<void>(assign(other.GetData(), other.GetSize()));
  return *this;
}

check_bytes::~check_bytes() { secure_wipe(bytes_, size_); }

bool check_bytes::assign(const uint8_t* bytes, uint32_t size) {
  secure_wipe(bytes_, size_);
  size_ = 0;
  if (size > kCapacity) return false;
  if (size > 0) std::memcpy(bytes_, bytes, size);
  size_ = size;
  return true;
}

signature_check_stream::signature_check_stream(const vaulder_crypto_manager* manager,
                                               size_t helpers, maker make, preparer prepare,
                                               std::shared_ptr<void> hold)
    : hold_(std::move(hold)),
      make_(std::move(make)),
      prepare_(std::move(prepare)),
      helped_(helpers > 0) {
  require_no_scope("signature_check_stream::signature_check_stream");
  if (helpers > 0) helpers_.emplace(helpers, [this] { work(); });
  t_stream = this;
  t_streaming_manager = manager;
}

signature_check_stream::~signature_check_stream() { abandon(); }

signature_check_stream* signature_check_stream::of(const vaulder_crypto_manager& manager) {
  return t_streaming_manager == &manager ? t_stream : nullptr;
}

void signature_check_stream::add(signature_check check, int32_t session) {
  if (!open_) VAULDER_FATAL("signature_check_stream::add");
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(item{std::move(check), session});
    // Waking a helper costs this thread a system call, as long as a few checks take the walk:
    // a helper is woken for a batch of checks (and takes those that come while it works), and
    // whatever is left at the end the closing thread shares out.
    wake = waiting_ > 0 && items_.size() - next_ >= kWakeBatch;
  }
  // Woken outside the lock, the helper does not wait at once for this thread to let it go.
  if (wake) more_.notify_one();
}

void signature_check_stream::prepare(const uint8_t* public_key, uint32_t size, int32_t session) {
  if (!open_) VAULDER_FATAL("signature_check_stream::prepare");
  // Without helpers nobody would make it ahead of the walk: the walk's own agreement does.
  if (!helped_ || size > check_bytes::kCapacity) return;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    preparation& added = preparations_.emplace_back();
    static_cast<void>(added.public_key.assign(public_key, size));
    added.session = session;
    preparation_index_.emplace(hash_of(added.public_key), preparations_.size() - 1);
    wake = waiting_ > 0 && preparations_.size() - next_preparation_ >= kWakeBatch;
  }
  if (wake) more_.notify_one();
}

void signature_check_stream::settle(const uint8_t* public_key, uint32_t size, int32_t session) {
  if (!helped_ || size > check_bytes::kCapacity) return;
  const size_t hash = hash_of(public_key, size);
  std::unique_lock<std::mutex> lock(mutex_);
  // Several objects may carry one key: the engine holds a product for each made preparation,
  // and this agreement takes one, so the best to settle is a made one.
  auto [first, last] = preparation_index_.equal_range(hash);
  auto chosen = last;
  for (; first != last; ++first) {
    const preparation& each = preparations_[first->second];
    if (each.session != session || !same_bytes(each.public_key, public_key, size)) continue;
    if (chosen == last || each.state == kMade ||
        (each.state == kTaken && preparations_[chosen->second].state != kMade)) {
      chosen = first;
    }
    if (each.state == kMade) break;
  }
  if (chosen == last) return;
  preparation& settled = preparations_[chosen->second];
  preparation_index_.erase(chosen);
  if (settled.state == kWaiting) settled.state = kDropped;
  prepared_.wait(lock, [&settled] { return settled.state != kTaken; });
}

bool signature_check_stream::prepare_next(std::unique_lock<std::mutex>& lock) {
  while (next_preparation_ < preparations_.size()) {
    preparation& taken = preparations_[next_preparation_++];
    if (taken.state != kWaiting) continue;  // settled by the walk before any helper got to it
    taken.state = kTaken;
    ++preparing_;
    lock.unlock();
    prepare_(taken.public_key, taken.session);
    lock.lock();
    taken.state = kMade;
    --preparing_;
    prepared_.notify_all();
    return true;
  }
  return false;
}

void signature_check_stream::drop_preparations() {
  for (; next_preparation_ < preparations_.size(); ++next_preparation_) {
    preparation& each = preparations_[next_preparation_];
    if (each.state == kWaiting) each.state = kDropped;
  }
}

bool signature_check_stream::make_next(std::unique_lock<std::mutex>& lock) {
  if (next_ == items_.size()) return false;
  item& taken = items_[next_++];
  lock.unlock();
  const int32_t status = make_(taken.check, taken.session);
  lock.lock();
  taken.check.status = status;
  if (++made_count_ == items_.size()) made_.notify_all();
  return true;
}

void signature_check_stream::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The walk will soon ask for the agreements; the checks' verdicts only at its end.
    if (prepare_next(lock) || make_next(lock)) continue;
    if (closed_) return;
    ++waiting_;
    more_.wait(lock);
    --waiting_;
  }
}

void signature_check_stream::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  drop_preparations();
  while (make_next(lock)) {
  }
  made_.wait(lock, [this] { return made_count_ == items_.size(); });
  prepared_.wait(lock, [this] { return preparing_ == 0; });
}

bool signature_check_stream::make_one() {
  std::unique_lock<std::mutex> lock(mutex_);
  return make_next(lock) && next_ < items_.size();
}

void signature_check_stream::close(bool drop_untaken) {
  if (open_) {
    open_ = false;
    t_stream = nullptr;
    t_streaming_manager = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_ && helpers_ == std::nullopt) return;
    closed_ = true;
    drop_preparations();
    if (drop_untaken) {
      made_count_ += items_.size() - next_;
      next_ = items_.size();
    }
    more_.notify_all();
  }
  // This thread makes what is left too, and returns once every helper has left.
  if (helpers_.has_value()) {
    helpers_->join();
    helpers_.reset();
  } else {
    work();
  }
}

bool signature_check_stream::finish(int32_t valid, std::vector<signature_check>& made) {
  close(false);
  made.clear();
  made.reserve(items_.size());
  bool all_valid = true;
  for (item& each : items_) {
    all_valid = all_valid && each.check.status == valid;
    made.push_back(std::move(each.check));
  }
  items_.clear();
  next_ = made_count_ = 0;
  preparations_.clear();
  preparation_index_.clear();
  next_preparation_ = 0;
  hold_.reset();
  return all_valid;
}

void signature_check_stream::abandon() {
  close(true);
  hold_.reset();
}

signature_check_run::signature_check_run(std::vector<signature_check>& checks,
                                         std::vector<size_t> pending, size_t helpers,
                                         std::function<int32_t(const signature_check&)> make,
                                         std::shared_ptr<void> hold)
    : hold_(std::move(hold)),
      checks_(checks),
      pending_(std::move(pending)),
      make_(std::move(make)),
      states_(std::make_unique<std::atomic<uint8_t>[]>(checks.size())) {
  for (size_t i = 0; i < checks_.size(); ++i) states_[i].store(kMade, std::memory_order_relaxed);
  for (const size_t i : pending_) {
    if (i >= checks_.size()) VAULDER_FATAL("signature_check_run::signature_check_run");
    states_[i].store(kWaiting, std::memory_order_relaxed);
  }
  helpers = std::min(helpers, pending_.size());
  if (helpers > 0) {
    helpers_.emplace(helpers, [this] {
      while (make_next()) {
      }
    });
  }
}

signature_check_run::~signature_check_run() { join(); }

void signature_check_run::join() {
  if (helpers_.has_value()) {
    helpers_->join();
  } else {
    while (make_next()) {
    }
  }
}

bool signature_check_run::make_next() {
  const size_t k = next_.fetch_add(1);
  if (k >= pending_.size()) return false;
  const size_t index = pending_[k];
  states_[index].store(kTaken, std::memory_order_relaxed);
  checks_[index].status = make_(checks_[index]);
  states_[index].store(kMade, std::memory_order_release);
  return true;
}

int32_t signature_check_run::status(size_t index) {
  if (index >= checks_.size()) VAULDER_FATAL("signature_check_run::status");
  // The checks are taken in order: until this one is, this thread takes the next ones itself.
  while (states_[index].load(std::memory_order_acquire) == kWaiting && make_next()) {
  }
  if (states_[index].load(std::memory_order_acquire) == kMade) return checks_[index].status;
  // A helper took it and has not made it yet; on a busy machine it may not run again for
  // milliseconds. This thread, which the walk waits on, makes the same check itself: the
  // verdict belongs to the inputs alone, and the helper's copy is only stored.
  return make_(checks_[index]);
}

signature_check_answers::signature_check_answers(const vaulder_crypto_manager& manager,
                                                 const std::vector<signature_check>& checks,
                                                 signature_check_run* run)
    : manager_(manager), checks_(checks), run_(run) {
  require_no_scope("signature_check_answers::signature_check_answers");
  indices_.reserve(checks.size());
  for (size_t i = 0; i < checks.size(); ++i) {
    const signature_check& check = checks[i];
    if (run == nullptr && check.status == signature_check::kUnchecked) continue;
    indices_.emplace(hash_of(check.signature), i);
  }
  t_answers = this;
  t_answering_manager = &manager_;
}

signature_check_answers::~signature_check_answers() {
  t_answers = nullptr;
  t_answering_manager = nullptr;
}

const signature_check_answers* signature_check_answers::of(const vaulder_crypto_manager& manager) {
  return t_answering_manager == &manager ? t_answers : nullptr;
}

int32_t signature_check_answers::find(int32_t level, const ClearBuffer& public_key,
                                      const uint8_t* digest, uint32_t length,
                                      const ClearBuffer& signature) const {
  const auto [first, last] = indices_.equal_range(hash_of(signature));
  for (auto found = first; found != last; ++found) {
    const signature_check& check = checks_[found->second];
    // A recorded check with exactly these inputs; two such (a signature met twice) have one
    // verdict, since it belongs to the inputs alone.
    if (check.level != level ||
        !same_bytes(check.signature, signature.GetData(), signature.GetSize()) ||
        !same_bytes(check.public_key, public_key.GetData(), public_key.GetSize()) ||
        !same_bytes(check.digest, digest, length)) {
      continue;
    }
    return run_ != nullptr ? run_->status(found->second) : check.status;
  }
  return signature_check::kUnchecked;
}

}  // namespace vaulder
