// Public-key signature checks made beside an ordered walk over records, several at a time.
//
// A walk over many records (a synchronisation's page of objects) makes its signature checks
// one after another, each a QN_Verify in the session of the signer's level. The checks depend
// on nothing but their own inputs; only the walk's decisions depend on their results, and
// nearly every check of a page says "valid". So the walk runs optimistically:
//   1. under a signature_check_stream (vaulder_crypto_manager::start_signature_stream) every
//      vaulder_crypto_manager::verify of that manager on that thread hands its check to the
//      helper threads and answers "valid" at once; the walk goes on meanwhile and keeps
//      nothing outside what it can undo (its store transaction, its held log lines);
//   2. finishing the stream waits for every verdict: when each says valid, the walk is the one
//      the checks made one at a time would have walked, and it stands;
//   3. otherwise the walk is undone and walked again under signature_check_answers with the
//      stream's made checks: verify takes the status of a check it is asked again (the same
//      level, public key, digest and signature) from the made one, and treats it exactly as a
//      status the engine has just returned; any other check it makes itself.
// Every verdict that decides anything is the engine's for the same inputs, reached in the same
// order by the same walk: only the order of the work and the threads it runs on change.
// (vaulder_crypto_manager::check_signatures and start_signature_checks make a list of checks
// known beforehand on the same helper threads; the answers take their verdicts too.)
//
// The stream and the answers are the calling thread's own and apply to one manager; they nest
// with nothing (opening one while another is open on the thread is a broken invariant).
#ifndef ENGINE_CRYPTO_SIGNATURE_CHECKS_H
#define ENGINE_CRYPTO_SIGNATURE_CHECKS_H

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/crypto/check_helpers.h"
#include "engine/secure/clear_buffer.h"

class vaulder_crypto_manager;

namespace vaulder {

// One check as verify() is asked for it, and the engine's status once it has been made.
// An input of a check held in place: a page's thousand checks would otherwise allocate (and
// wipe and free) three blocks each on the thread that walks. Room for the largest public key
// and signature of the security levels; wiped when it goes, as a ClearBuffer is.
class check_bytes {
 public:
  static constexpr uint32_t kCapacity = 160;

  check_bytes() = default;
  check_bytes(const check_bytes& other) {
    static_cast<void>(assign(other.GetData(), other.GetSize()));
  }
  check_bytes& operator=(const check_bytes& other);
  ~check_bytes();

  // False, holding nothing, for more than kCapacity bytes.
  [[nodiscard]] bool assign(const uint8_t* bytes, uint32_t size);
  const uint8_t* GetData() const { return bytes_; }
  uint32_t GetSize() const { return size_; }

 private:
  uint32_t size_ = 0;
  uint8_t bytes_[kCapacity];
};

struct signature_check {
  static constexpr int32_t kUnchecked = INT32_MIN;

  int32_t level = 0;
  check_bytes public_key;
  check_bytes digest;
  check_bytes signature;
  int32_t status = kUnchecked;
};

// Checks made on the helper threads as a walk on the thread that opened the stream hands them
// in (add), each taken once, in order. drain() makes every check handed in so far (this thread
// takes part) and leaves the stream open; finish() takes no more, makes the rest and joins the
// helpers; abandon() takes no more and drops what no thread has taken. The destructor
// abandons. Made, finished and destroyed on one thread.
//
// The walk may also hand in, ahead, the key agreements it will make (prepare): the helpers
// take those before any check, so that the engine holds the product when the walk's own
// agreement asks for it. A preparation decides nothing (the walk's agreement is the engine's
// either way); one that no helper has taken when the walk gets there is dropped, as is every
// untaken one at a drain or the end.
class signature_check_stream {
 public:
  // `make` answers the engine's status of one check in an engine session; it may run on several
  // threads at once. `prepare` prepares the agreement of one public key in an engine session;
  // it may run on several threads at once and beside the walk's engine calls. `hold` is
  // released after the join (the locks that keep other engine calls away meanwhile). While the
  // stream is open, of(*manager) on this thread answers it.
  using maker = std::function<int32_t(const signature_check&, int32_t session)>;
  using preparer = std::function<void(const check_bytes& public_key, int32_t session)>;
  signature_check_stream(const vaulder_crypto_manager* manager, size_t helpers, maker make,
                         preparer prepare, std::shared_ptr<void> hold);
  ~signature_check_stream();
  signature_check_stream(const signature_check_stream&) = delete;
  signature_check_stream& operator=(const signature_check_stream&) = delete;

  // The stream open for `manager` on this thread, or null.
  static signature_check_stream* of(const vaulder_crypto_manager& manager);

  void add(signature_check check, int32_t session);
  // Hands in an agreement of `public_key` in `session` that the walk will make later; ignored
  // for a key longer than check_bytes holds, or when no helper takes part.
  void prepare(const uint8_t* public_key, uint32_t size, int32_t session);
  // Called before the walk's own agreement of `public_key` in `session`, once for each
  // preparation of it handed in: one of them is settled, a made one if there is, else one being
  // made (waited for), else one that no thread has taken (dropped).
  void settle(const uint8_t* public_key, uint32_t size, int32_t session);
  // Also drops every preparation not taken yet and waits for those being made: what comes
  // after a drain may change the sessions they read.
  void drain();
  // Makes on this thread one check that no thread has taken yet, if there is one: true while
  // others are left untaken after it. Lets the walk's thread take its share of the last checks
  // with other work between them.
  bool make_one();
  // Closes the stream (of() answers null from now on): `made` receives every check with its
  // status, in the order handed in; true when each status is `valid`.
  bool finish(int32_t valid, std::vector<signature_check>& made);
  void abandon();

 private:
  struct item {
    signature_check check;
    int32_t session = 0;
  };
  enum : uint8_t { kWaiting = 0, kTaken = 1, kMade = 2, kDropped = 3 };  // per preparation
  struct preparation {
    check_bytes public_key;
    int32_t session = 0;
    uint8_t state = kWaiting;
  };
  // Takes the next waiting preparation and makes it (the lock let go meanwhile); false when
  // none is left.
  bool prepare_next(std::unique_lock<std::mutex>& lock);
  // Drops every preparation not taken yet. Under mutex_.
  void drop_preparations();
  // Takes the next check and makes it (the lock let go meanwhile); false when none is left.
  bool make_next(std::unique_lock<std::mutex>& lock);
  // Takes checks and makes them until none is left; once closed, returns when every check is
  // taken, else waits for more.
  void work();
  void close(bool drop_untaken);

  std::shared_ptr<void> hold_;  // released last
  const maker make_;
  const preparer prepare_;
  const bool helped_;
  std::mutex mutex_;
  std::condition_variable more_;      // a check or preparation handed in, or the stream closed
  std::condition_variable made_;      // every taken check made
  std::condition_variable prepared_;  // a taken preparation made
  std::deque<item> items_;            // guarded by mutex_; elements never move
  // Guarded by mutex_; elements never move. Indexed by a hash of the public key.
  std::deque<preparation> preparations_;
  std::unordered_multimap<size_t, size_t> preparation_index_;
  size_t next_preparation_ = 0;  // guarded by mutex_
  size_t preparing_ = 0;         // guarded by mutex_: preparations taken and not yet made
  size_t next_ = 0;              // guarded by mutex_: the next check to take
  size_t made_count_ = 0;        // guarded by mutex_
  size_t waiting_ = 0;           // guarded by mutex_: threads waiting for more
  bool closed_ = false;          // guarded by mutex_
  bool open_ = true;             // this thread's scope
  std::optional<CheckHelperRun> helpers_;
};

// Checks being made on the helper threads while the thread that started them goes on (the
// merge that needs their verdicts one after another). Each check is taken once, in order, by
// a helper or by the starting thread when it asks for a verdict that no helper has taken yet;
// a verdict asked for while a helper is still making it the asking thread makes again itself
// rather than wait for that helper's turn on the cores. Joined (every check made, every
// helper gone) at destruction or by join(), on the thread that made it; `checks` must outlive
// it.
class signature_check_run {
 public:
  // `make` answers the engine's status of one check; it may run on several threads at once.
  // `hold` is released after the join (the locks that keep other engine calls away meanwhile).
  signature_check_run(std::vector<signature_check>& checks, std::vector<size_t> pending,
                      size_t helpers, std::function<int32_t(const signature_check&)> make,
                      std::shared_ptr<void> hold);
  ~signature_check_run();
  signature_check_run(const signature_check_run&) = delete;
  signature_check_run& operator=(const signature_check_run&) = delete;

  // The status of checks[index] once made (kUnchecked for a check the run does not make).
  int32_t status(size_t index);
  void join();

 private:
  enum : uint8_t { kWaiting = 0, kTaken = 1, kMade = 2 };  // per check
  // Takes the next check and makes it; false when none is left.
  bool make_next();

  std::shared_ptr<void> hold_;  // released last
  std::vector<signature_check>& checks_;
  const std::vector<size_t> pending_;
  const std::function<int32_t(const signature_check&)> make_;
  std::unique_ptr<std::atomic<uint8_t>[]> states_;  // per index of checks_
  std::atomic<size_t> next_{0};                     // the next index into pending_
  std::optional<CheckHelperRun> helpers_;
};

class signature_check_answers {
 public:
  // Answers `manager`'s checks on this thread from the made ones of `checks` until destroyed;
  // with a `run`, from the checks it makes too, each waited for when asked.
  signature_check_answers(const vaulder_crypto_manager& manager,
                          const std::vector<signature_check>& checks,
                          signature_check_run* run = nullptr);
  ~signature_check_answers();
  signature_check_answers(const signature_check_answers&) = delete;
  signature_check_answers& operator=(const signature_check_answers&) = delete;

  // The answers open for `manager` on this thread, or null.
  static const signature_check_answers* of(const vaulder_crypto_manager& manager);

  // The recorded status of this check, or signature_check::kUnchecked.
  int32_t find(int32_t level, const ClearBuffer& public_key, const uint8_t* digest, uint32_t length,
               const ClearBuffer& signature) const;

 private:
  const vaulder_crypto_manager& manager_;
  const std::vector<signature_check>& checks_;
  signature_check_run* const run_;
  // A hash of each check's signature -> its indices into checks_: the signature differs from
  // check to check, and the other inputs are compared in full on a hit.
  std::unordered_multimap<size_t, size_t> indices_;
};

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_SIGNATURE_CHECKS_H
