// vaulder_crypto_manager: users' key pairs, signatures and shared symmetric keys.
//
// Sharing a symmetric key K held by asymmetric key A (engine session S, level L) with the
// holder of public key P: a one-time key pair E is made in S; the engine agrees a transport
// key from E and A's own key against P (QN_Generate_TEK as initiator); K is exported under
// it. The shared_key carries E's public key and the exported bytes. The recipient agrees
// the same transport key from its own key against A's public key and E's public key
// (QN_Generate_TEK as responder) and imports K under it.
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/crypto/check_helpers.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/engine_size_query.h"
#include "engine/crypto/process_wide_lock.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"
#include "engine/crypto/signature_checks.h"
#include "quillon.h"

namespace {

// A public key or signature that the engine refuses as bytes: QN_Verify answers these for
// an empty blob or signature and for a blob shorter than its method's key part or of an
// unknown method; QN_Generate_TEK for an empty blob, a blob of another method, a point off
// the curve or an agreement that comes to nothing. Any other status is about the state of our
// own sessions.
bool RefusesTheBytes(int32_t status) {
  return status == QN_NULL_POINTER || status == QN_BAD_ARGUMENT || status == QN_POINT_NOT_ON_CURVE;
}

// QN_Generate_TEK takes a blob's length on trust and reads the method byte and both
// coordinates of the session's curve: a shorter blob (from another member's record) would be
// read past its end, so it is refused before the call.
bool FitsTheLevel(const char* function, const ClearBuffer& blob, uint32_t level) {
  const uint32_t needed = vaulder::GetSecurityLevel(level, function).public_key_size;
  if (blob.GetSize() >= needed) return true;
  vaulder::WriteLogLine(vaulder::StringPrintf("%s: public key of %u bytes, %u expected", function,
                                              blob.GetSize(), needed));
  return false;
}

void DeleteKey(const char* function, int32_t session, int32_t slot) {
  const int32_t status =
      vaulder::CallEngine(function, vaulder::QuillonCalls().delete_key, session, slot);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
}

}  // namespace

void vaulder_crypto_manager::make_asymmetric_key(const reference<master_key_data>& master_key,
                                                 ClearBuffer& public_key, ClearBuffer& user_blob,
                                                 reference<asymmetric_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::make_asymmetric_key";
  lock_scope lock(this);
  const uint32_t level = checked(master_key, kFunction)->level;
  ClearBuffer passphrase;
  master_key_bytes(master_key, kFunction, passphrase);
  make_asymmetric_key(passphrase, static_cast<int32_t>(level), public_key, user_blob, out);
}

void vaulder_crypto_manager::make_asymmetric_key(const reference<master_key_data>& master_key,
                                                 ClearBuffer& public_key, ClearBuffer& user_blob,
                                                 reference<asymmetric_key_data>& out,
                                                 shared_key& shared,
                                                 reference<symmetric_key_data>& symmetric) {
  lock_scope lock(this);
  make_asymmetric_key(master_key, public_key, user_blob, out);
  make_symmetric_key(out, symmetric);
  std::vector<shared_key> shares;
  share_symmetric_key(symmetric, {public_key}, shares);
  shared = shares.front();
}

void vaulder_crypto_manager::set_asymmetric_key(const reference<master_key_data>& master_key,
                                                const ClearBuffer& public_key,
                                                const ClearBuffer& user_blob,
                                                reference<asymmetric_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::set_asymmetric_key";
  lock_scope lock(this);
  const uint32_t level = checked(master_key, kFunction)->level;
  ClearBuffer passphrase;
  master_key_bytes(master_key, kFunction, passphrase);
  const int32_t session = open_key_session(kFunction, passphrase, user_blob);
  hand_out(new_asymmetric_key_data(level, session, public_key), out);
}

void vaulder_crypto_manager::set_asymmetric_key(const reference<master_key_data>& master_key,
                                                const ClearBuffer& public_key,
                                                const ClearBuffer& user_blob,
                                                const shared_key& own_shared_key,
                                                reference<symmetric_key_data>& symmetric,
                                                reference<asymmetric_key_data>& out) {
  lock_scope lock(this);
  set_asymmetric_key(master_key, public_key, user_blob, out);
  if (!check_receive_shared_symmetric_key(out, public_key, own_shared_key, symmetric)) {
    VAULDER_FATAL("vaulder_crypto_manager::set_asymmetric_key");
  }
}

void vaulder_crypto_manager::sign(const reference<asymmetric_key_data>& key, const uint8_t* digest,
                                  uint32_t length, ClearBuffer& signature) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::sign";
  lock_scope lock(this);
  const asymmetric_key_data* data = checked(key, kFunction);
  if (length != vaulder::GetSecurityLevel(data->level, kFunction).digest_size)
    VAULDER_FATAL(kFunction);
  vaulder::QueryIntoBuffer(kFunction, signature, [&](uint8_t* bytes, uint32_t* size) {
    return vaulder::CallEngine(kFunction, vaulder::QuillonCalls().sign, data->engine_session,
                               static_cast<const void*>(digest), length, bytes, size);
  });
}

bool vaulder_crypto_manager::verify(int32_t level, const ClearBuffer& public_key,
                                    const uint8_t* digest, uint32_t length,
                                    const ClearBuffer& signature) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::verify";
  lock_scope lock(this);
  require_session(kFunction);
  if (length != vaulder::GetSecurityLevel(level, kFunction).digest_size) VAULDER_FATAL(kFunction);
  if (vaulder::signature_check_stream* stream = vaulder::signature_check_stream::of(*this)) {
    vaulder::signature_check check;
    // Bytes too long for any level's key or signature are the engine's to refuse, now.
    if (check.public_key.assign(public_key.GetData(), public_key.GetSize()) &&
        check.digest.assign(digest, length) &&
        check.signature.assign(signature.GetData(), signature.GetSize())) {
      check.level = level;
      reference<asymmetric_key_data> common;
      get_common_asymmetric_key(level, common);
      stream->add(std::move(check), common.get_data()->engine_session);
      return true;
    }
  }
  const vaulder::signature_check_answers* answers = vaulder::signature_check_answers::of(*this);
  int32_t status = answers != nullptr ? answers->find(level, public_key, digest, length, signature)
                                      : vaulder::signature_check::kUnchecked;
  if (status == vaulder::signature_check::kUnchecked) {
    reference<asymmetric_key_data> common;
    get_common_asymmetric_key(level, common);
    status = vaulder::CallEngine(
        kFunction, vaulder::QuillonCalls().verify, common.get_data()->engine_session,
        public_key.GetData(), public_key.GetSize(), static_cast<const void*>(digest),
        static_cast<int32_t>(length), signature.GetData(), signature.GetSize());
  }
  if (status == QN_OK) return true;
  if (status == QN_CHECK_FAILED) return false;
  if (RefusesTheBytes(status)) {
    vaulder::WriteLogLine(vaulder::StringPrintf("%s: error %d", kFunction, status));
    return false;
  }
  VAULDER_FATAL_CODE(kFunction, status);
}

namespace {

// The sessions of the checks' levels, opened before any check runs beside other work.
struct check_sessions {
  int32_t of_level[3] = {vaulder::kEngineNotOpen, vaulder::kEngineNotOpen, vaulder::kEngineNotOpen};
};

size_t check_helper_count(const vaulder::quillon_calls& calls, size_t pending) {
  // A test's table of entry points may record calls; only the library's own is known to
  // take concurrent verifications.
  static const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return &calls == &vaulder::LibraryQuillonCalls() && pending > 0 ? std::min(cores, pending) - 1
                                                                  : 0;
}

}  // namespace

void vaulder_crypto_manager::check_signatures(std::vector<vaulder::signature_check>& checks) {
  lock_scope lock(this);
  const std::unique_ptr<vaulder::signature_check_run> run = start_signature_checks(checks);
  run->join();
}

std::shared_ptr<void> vaulder_crypto_manager::hold_for_checks(const char* function) {
  // Held until the checks are joined, released in the order taken backwards: this manager's
  // lock, then the process-wide lock (the order every engine call of this manager takes them).
  struct held {
    explicit held(vaulder_crypto_manager* m) : manager(m), lock(m) {}
    ~held() {
      manager->running_checks_ = nullptr;
      manager->running_stream_ = nullptr;
    }
    vaulder_crypto_manager* manager;
    lock_scope lock;
    vaulder::process_wide_lock_scope serialised;
  };
  auto hold = std::make_shared<held>(this);
  require_session(function);
  if (running_checks_ != nullptr || running_stream_ != nullptr) VAULDER_FATAL(function);
  return hold;
}

std::unique_ptr<vaulder::signature_check_run> vaulder_crypto_manager::start_signature_checks(
    std::vector<vaulder::signature_check>& checks) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::start_signature_checks";
  std::shared_ptr<void> hold = hold_for_checks(kFunction);
  std::vector<size_t> pending;
  auto sessions = std::make_shared<check_sessions>();
  for (size_t i = 0; i < checks.size(); ++i) {
    const vaulder::signature_check& check = checks[i];
    if (check.status != vaulder::signature_check::kUnchecked) continue;
    const uint32_t digest_size = vaulder::GetSecurityLevel(check.level, kFunction).digest_size;
    if (check.digest.GetSize() != digest_size) VAULDER_FATAL(kFunction);
    int32_t& session = sessions->of_level[check.level];
    if (session == vaulder::kEngineNotOpen) {
      reference<asymmetric_key_data> common;
      get_common_asymmetric_key(check.level, common);
      session = common.get_data()->engine_session;
    }
    pending.push_back(i);
  }
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  if (!pending.empty() && calls.verify == nullptr) {
    VAULDER_FATAL_TEXT(kFunction, "engine library export not available");
  }
  const size_t helpers = check_helper_count(calls, pending.size());
  // QN_Verify only reads its session and the curve, so these may run beside one another and
  // beside this thread's engine calls that leave the sessions as they are (see the header).
  auto make = [&calls, sessions](const vaulder::signature_check& check) {
    return calls.verify(sessions->of_level[check.level], check.public_key.GetData(),
                        check.public_key.GetSize(), check.digest.GetData(),
                        static_cast<int32_t>(check.digest.GetSize()), check.signature.GetData(),
                        check.signature.GetSize());
  };
  auto run = std::make_unique<vaulder::signature_check_run>(checks, std::move(pending), helpers,
                                                            std::move(make), hold);
  running_checks_ = run.get();
  return run;
}

std::unique_ptr<vaulder::signature_check_stream> vaulder_crypto_manager::start_signature_stream() {
  static constexpr char kFunction[] = "vaulder_crypto_manager::start_signature_stream";
  std::shared_ptr<void> hold = hold_for_checks(kFunction);
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  if (calls.verify == nullptr) VAULDER_FATAL_TEXT(kFunction, "engine library export not available");
  // A page's checks come faster than one core makes them: every core takes part.
  const size_t helpers = check_helper_count(calls, SIZE_MAX);
  auto make = [&calls](const vaulder::signature_check& check, int32_t session) {
    return calls.verify(session, check.public_key.GetData(), check.public_key.GetSize(),
                        check.digest.GetData(), static_cast<int32_t>(check.digest.GetSize()),
                        check.signature.GetData(), check.signature.GetSize());
  };
  // Like QN_Verify, QN_Prepare_Agreement may run beside this thread's engine calls. Whatever
  // it answers, the walk's own QN_Generate_TEK decides: a refused key is refused there.
  auto prepare = [&calls](const vaulder::check_bytes& public_key, int32_t session) {
    static_cast<void>(calls.prepare_agreement(session, public_key.GetData(), public_key.GetSize()));
  };
  auto stream = std::make_unique<vaulder::signature_check_stream>(this, helpers, std::move(make),
                                                                  std::move(prepare), hold);
  running_stream_ = stream.get();
  return stream;
}

bool vaulder_crypto_manager::finish_signature_stream(vaulder::signature_check_stream& stream,
                                                     std::vector<vaulder::signature_check>& made) {
  return stream.finish(QN_OK, made);
}

void vaulder_crypto_manager::finish_running_checks() {
  lock_scope lock(this);
  if (running_checks_ != nullptr) running_checks_->join();
  if (running_stream_ != nullptr) running_stream_->drain();
}

bool vaulder_crypto_manager::share_one(const char* function, const symmetric_key_data& key,
                                       const ClearBuffer& recipient, shared_key& out) {
  // The ephemeral key pair's failed pair-wise test would wipe the module under a running check.
  finish_running_checks();
  const asymmetric_key_data* holder = key.holder.get_data();
  if (!FitsTheLevel(function, recipient, holder->level)) return false;
  const int32_t session = holder->engine_session;
  const uint32_t key_type = vaulder::GetSecurityLevel(holder->level, function).key_type;
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();

  uint32_t ephemeral = 0;
  ClearBuffer ephemeral_public;
  vaulder::QueryIntoBuffer(function, ephemeral_public, [&](uint8_t* bytes, uint32_t* length) {
    return vaulder::CallEngine(function, calls.generate_key_pair, session, &ephemeral, bytes,
                               length);
  });
  uint32_t transport = 0;
  int32_t status =
      vaulder::CallEngine(function, calls.generate_tek, session, 1u, 0u, recipient.GetData(),
                          recipient.GetSize(), static_cast<int32_t>(ephemeral),
                          static_cast<const uint8_t*>(nullptr), 0u, key_type, &transport);
  if (status != 0) {
    if (!RefusesTheBytes(status)) VAULDER_FATAL_CODE(function, status);
    vaulder::WriteLogLine(vaulder::StringPrintf("%s: error %d", function, status));
    DeleteKey(function, session, static_cast<int32_t>(ephemeral));
    return false;
  }
  uint32_t exported_type = 0;
  ClearBuffer wrapped;
  vaulder::QueryIntoBuffer(function, wrapped, [&](uint8_t* bytes, uint32_t* length) {
    return vaulder::CallEngine(function, calls.export_key, session, static_cast<int32_t>(transport),
                               key.key_slot, bytes, length, &exported_type);
  });
  if (exported_type != key_type) VAULDER_FATAL(function);
  DeleteKey(function, session, static_cast<int32_t>(transport));
  DeleteKey(function, session, static_cast<int32_t>(ephemeral));
  out.public_key.Copy(ephemeral_public);
  out.wrapped_key.Copy(wrapped);
  return true;
}

void vaulder_crypto_manager::share_symmetric_key(const reference<symmetric_key_data>& key,
                                                 const std::vector<ClearBuffer>& public_keys,
                                                 std::vector<shared_key>& out) {
  lock_scope lock(this);
  if (!check_share_symmetric_key(key, public_keys, out)) {
    VAULDER_FATAL("vaulder_crypto_manager::share_symmetric_key");
  }
}

bool vaulder_crypto_manager::check_share_symmetric_key(const reference<symmetric_key_data>& key,
                                                       const std::vector<ClearBuffer>& public_keys,
                                                       std::vector<shared_key>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::check_share_symmetric_key";
  lock_scope lock(this);
  const symmetric_key_data* data = checked(key, kFunction);
  if (!out.empty()) VAULDER_FATAL(kFunction);
  // A counted copy keeps the holder's engine session for the whole operation.
  const reference<asymmetric_key_data> holder = data->holder;
  for (const ClearBuffer& recipient : public_keys) {
    shared_key shared;
    if (!share_one(kFunction, *data, recipient, shared)) {
      out.clear();
      return false;
    }
    out.push_back(shared);
  }
  return true;
}

void vaulder_crypto_manager::prepare_shared_symmetric_key(const reference<asymmetric_key_data>& key,
                                                          const shared_key& shared) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::prepare_shared_symmetric_key";
  lock_scope lock(this);
  vaulder::signature_check_stream* stream = vaulder::signature_check_stream::of(*this);
  if (stream == nullptr) return;
  const asymmetric_key_data* data = checked(key, kFunction);
  // The receipt refuses a short key with a log line of its own; nothing to make ahead for it.
  if (shared.public_key.GetSize() <
      vaulder::GetSecurityLevel(data->level, kFunction).public_key_size) {
    return;
  }
  stream->prepare(shared.public_key.GetData(), shared.public_key.GetSize(), data->engine_session);
}

bool vaulder_crypto_manager::check_receive_shared_symmetric_key(
    const reference<asymmetric_key_data>& key, const ClearBuffer& sharer_public_key,
    const shared_key& shared, reference<symmetric_key_data>& out) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::check_receive_shared_symmetric_key";
  lock_scope lock(this);
  const asymmetric_key_data* data = checked(key, kFunction);
  const uint32_t key_type = vaulder::GetSecurityLevel(data->level, kFunction).key_type;
  if (!FitsTheLevel(kFunction, sharer_public_key, data->level) ||
      !FitsTheLevel(kFunction, shared.public_key, data->level)) {
    return false;
  }
  // A helper still making this agreement ahead finishes first: the engine then holds it.
  if (vaulder::signature_check_stream* stream = vaulder::signature_check_stream::of(*this)) {
    stream->settle(shared.public_key.GetData(), shared.public_key.GetSize(), data->engine_session);
  }
  const vaulder::quillon_calls& calls = vaulder::QuillonCalls();
  uint32_t transport = 0;
  int32_t status = vaulder::CallEngine(kFunction, calls.generate_tek, data->engine_session, 0u, 0u,
                                       sharer_public_key.GetData(), sharer_public_key.GetSize(), 0,
                                       shared.public_key.GetData(), shared.public_key.GetSize(),
                                       key_type, &transport);
  if (status != 0) {
    vaulder::WriteLogLine(vaulder::StringPrintf("%s: error %d", kFunction, status));
    return false;
  }
  uint32_t slot = 0;
  status = vaulder::CallEngine(kFunction, calls.import_key, data->engine_session,
                               static_cast<int32_t>(transport), shared.wrapped_key.GetData(),
                               shared.wrapped_key.GetSize(), key_type, &slot);
  DeleteKey(kFunction, data->engine_session, static_cast<int32_t>(transport));
  if (status != 0) {
    vaulder::WriteLogLine(vaulder::StringPrintf("%s: error %d", kFunction, status));
    return false;
  }
  hand_out(new_symmetric_key_data(key, static_cast<int32_t>(slot)), out);
  return true;
}

void vaulder_crypto_manager::receive_shared_symmetric_key(const reference<asymmetric_key_data>& key,
                                                          const ClearBuffer& sharer_public_key,
                                                          const shared_key& shared,
                                                          reference<symmetric_key_data>& out) {
  lock_scope lock(this);
  if (!check_receive_shared_symmetric_key(key, sharer_public_key, shared, out)) {
    VAULDER_FATAL("vaulder_crypto_manager::receive_shared_symmetric_key");
  }
}

void vaulder_crypto_manager::receive_shared_symmetric_key(
    const reference<asymmetric_key_data>& key, const ClearBuffer& sharer_public_key,
    const shared_key& shared, const reference<symmetric_key_data>& wrapping_key,
    ClearBuffer& wrapped) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::receive_shared_symmetric_key";
  lock_scope lock(this);
  const asymmetric_key_data* data = checked(key, kFunction);
  if (checked(wrapping_key, kFunction)->holder.get_data()->engine_session != data->engine_session) {
    VAULDER_FATAL(kFunction);
  }
  reference<symmetric_key_data> received;
  receive_shared_symmetric_key(key, sharer_public_key, shared, received);
  encrypt_symmetric_key_with_symmetric_key(wrapping_key, received, wrapped);
  received.reset();
}
