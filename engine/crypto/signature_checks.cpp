#include "engine/crypto/signature_checks.h"

#include "engine/base/fatal_error.h"

namespace vaulder {

namespace {

// This thread's open scopes (at most one of the two).
thread_local signature_check_collection* t_collection = nullptr;
thread_local std::vector<signature_check>* t_collected = nullptr;
thread_local const vaulder_crypto_manager* t_collecting_manager = nullptr;
thread_local const signature_check_answers* t_answers = nullptr;
thread_local const vaulder_crypto_manager* t_answering_manager = nullptr;

void append_field(std::string& key, const uint8_t* bytes, uint32_t length) {
  key.append(reinterpret_cast<const char*>(&length), sizeof length);
  key.append(reinterpret_cast<const char*>(bytes), length);
}

// The inputs of a check as one string: the level, then each byte field after its length.
std::string key_of(int32_t level, const ClearBuffer& public_key, const uint8_t* digest,
                   uint32_t length, const ClearBuffer& signature) {
  std::string key;
  key.reserve(sizeof level + 3 * sizeof(uint32_t) + public_key.GetSize() + length +
              signature.GetSize());
  key.append(reinterpret_cast<const char*>(&level), sizeof level);
  append_field(key, public_key.GetData(), public_key.GetSize());
  append_field(key, digest, length);
  append_field(key, signature.GetData(), signature.GetSize());
  return key;
}

void require_no_scope(const char* function) {
  if (t_collection != nullptr || t_answers != nullptr) VAULDER_FATAL(function);
}

}  // namespace

signature_check_collection::signature_check_collection(const vaulder_crypto_manager& manager,
                                                       std::vector<signature_check>& checks)
    : manager_(manager), checks_(checks) {
  require_no_scope("signature_check_collection::signature_check_collection");
  t_collection = this;
  t_collected = &checks_;
  t_collecting_manager = &manager_;
}

signature_check_collection::~signature_check_collection() {
  t_collection = nullptr;
  t_collected = nullptr;
  t_collecting_manager = nullptr;
}

std::vector<signature_check>* signature_check_collection::of(
    const vaulder_crypto_manager& manager) {
  return t_collecting_manager == &manager ? t_collected : nullptr;
}

signature_check_answers::signature_check_answers(const vaulder_crypto_manager& manager,
                                                 const std::vector<signature_check>& checks)
    : manager_(manager) {
  require_no_scope("signature_check_answers::signature_check_answers");
  statuses_.reserve(checks.size());
  for (const signature_check& check : checks) {
    if (check.status == signature_check::kUnchecked) continue;
    statuses_.emplace(key_of(check.level, check.public_key, check.digest.GetData(),
                             check.digest.GetSize(), check.signature),
                      check.status);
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
  const auto found = statuses_.find(key_of(level, public_key, digest, length, signature));
  return found == statuses_.end() ? signature_check::kUnchecked : found->second;
}

}  // namespace vaulder
