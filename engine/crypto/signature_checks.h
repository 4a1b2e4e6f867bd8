// Public-key signature checks made ahead of an ordered walk over records, several at a time.
//
// A walk over many records (a synchronisation's page of objects) makes its signature checks
// one after another, each a QN_Verify in the session of the signer's level. The checks depend
// on nothing but their own inputs; only the walk's decisions depend on their results. So such
// a walk runs twice:
//   1. a dry run under a signature_check_collection: every vaulder_crypto_manager::verify of
//      that manager on that thread records the check it is asked for and answers "valid",
//      so the dry run reaches every check the real walk can reach;
//   2. vaulder_crypto_manager::check_signatures makes the recorded checks, spread over the
//      machine's cores;
//   3. the real walk under signature_check_answers: verify takes the status of a check it is
//      asked again (the same level, public key, digest and signature) from the recorded one and
//      treats it exactly as a status the engine has just returned; any other check it makes
//      itself.
// Every verdict is the engine's for the same inputs, reached in the same order by the same
// walk: only the order of the work and the threads it runs on change.
//
// Both scopes are the calling thread's own and apply to one manager; they nest with nothing
// (opening one while another is open on the thread is a broken invariant).
#ifndef ENGINE_CRYPTO_SIGNATURE_CHECKS_H
#define ENGINE_CRYPTO_SIGNATURE_CHECKS_H

#include <climits>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/secure/clear_buffer.h"

class vaulder_crypto_manager;

namespace vaulder {

// One check as verify() is asked for it, and the engine's status once it has been made.
struct signature_check {
  static constexpr int32_t kUnchecked = INT32_MIN;

  int32_t level = 0;
  ClearBuffer public_key;
  ClearBuffer digest;
  ClearBuffer signature;
  int32_t status = kUnchecked;
};

class signature_check_collection {
 public:
  // Collects `manager`'s checks on this thread into `checks` until destroyed.
  signature_check_collection(const vaulder_crypto_manager& manager,
                             std::vector<signature_check>& checks);
  ~signature_check_collection();
  signature_check_collection(const signature_check_collection&) = delete;
  signature_check_collection& operator=(const signature_check_collection&) = delete;

  // The checks of `manager` being collected on this thread, or null.
  static std::vector<signature_check>* of(const vaulder_crypto_manager& manager);

 private:
  const vaulder_crypto_manager& manager_;
  std::vector<signature_check>& checks_;
};

class signature_check_answers {
 public:
  // Answers `manager`'s checks on this thread from the made ones of `checks` until destroyed.
  signature_check_answers(const vaulder_crypto_manager& manager,
                          const std::vector<signature_check>& checks);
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
  std::unordered_map<std::string, int32_t> statuses_;
};

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_SIGNATURE_CHECKS_H
