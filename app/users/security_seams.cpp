#include "app/users/security_seams.h"

#include <utility>

#include "app/core/engine_port.h"
#include "engine/records/user.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder_app {

bool EnginePortSecurityEngine::check_current_user_passphrase(const ObfuscatedString& typed,
                                                             bool& match) {
  return port_.check_current_user_passphrase(typed, match);
}

bool EnginePortSecurityEngine::get_passphrase_history(const vaulder_user& user,
                                                      std::vector<ObfuscatedString>& passphrases,
                                                      std::vector<int64_t>& dates) {
  return port_.get_passphrase_history(user, passphrases, dates);
}

bool EnginePortSecurityEngine::set_user_passphrase(vaulder_user& user, int32_t expiry_days,
                                                   const ClearBuffer& policy_snapshot,
                                                   const ObfuscatedString& passphrase) {
  return port_.set_user_passphrase(user, expiry_days, policy_snapshot, passphrase);
}

bool EnginePortSecurityEngine::make_user_key_set(vaulder_user& user, int32_t security_level,
                                                 int32_t expiry_months) {
  return port_.make_user_key_set(user, security_level, expiry_months);
}

// Fisher-Yates over the engine's random bytes; each draw is taken below the largest multiple
// of the range that fits in 32 bits, so no position is favoured.
bool EnginePortSecurityEngine::make_pseudorandom_permutation(int32_t count, std::vector<int>& out) {
  if (count < 0) return false;
  std::vector<int> order(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) order[i] = i;
  for (int32_t i = count - 1; i > 0; --i) {
    const uint64_t range = static_cast<uint64_t>(i) + 1;
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % range);
    uint64_t draw = 0;
    do {
      uint8_t bytes[4];
      if (!port_.make_pseudorandom_bytes(sizeof bytes, bytes)) return false;
      draw = uint64_t{bytes[0]} | uint64_t{bytes[1]} << 8 | uint64_t{bytes[2]} << 16 |
             uint64_t{bytes[3]} << 24;
    } while (draw >= limit);
    std::swap(order[i], order[draw % range]);
  }
  out = std::move(order);
  return true;
}

bool EnginePortSecurityEngine::get_password_reset_questions_and_answers(
    const vaulder_user& user, std::vector<ObfuscatedString>& questions,
    std::vector<ObfuscatedString>& answers) {
  return port_.get_password_reset_questions_and_answers(user, questions, answers);
}

bool EnginePortSecurityEngine::split_encryption_master_key_for_password_reset(
    vaulder_user& user, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers) {
  return port_.split_encryption_master_key_for_password_reset(user, questions, answers);
}

bool EnginePortSecurityEngine::update_password_reset_distribution(vaulder_user& user,
                                                                  bool& changed) {
  return port_.update_password_reset_distribution(user, changed);
}

bool EnginePortSecurityEngine::get_password_reset_questions(
    const vaulder_user& target, std::vector<ObfuscatedString>& questions) {
  return port_.get_password_reset_questions(target, questions);
}

bool EnginePortSecurityEngine::check_password_reset_questions_and_answers(
    const vaulder_user& target, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers, bool& correct) {
  return port_.check_password_reset_questions_and_answers(target, questions, answers, correct);
}

bool EnginePortSecurityEngine::make_temporary_passphrase(ObfuscatedString& out) {
  return port_.make_temporary_passphrase(out);
}

bool EnginePortSecurityEngine::recover_user_encryption_master_key_by_password_reset(
    vaulder_user& target, const std::vector<ObfuscatedString>& questions,
    const std::vector<ObfuscatedString>& answers, const ObfuscatedString& new_passphrase) {
  return port_.recover_user_encryption_master_key_by_password_reset(target, questions, answers,
                                                                    new_passphrase);
}

bool EnginePortSecurityEngine::enroll_in_account_recovery(
    vaulder_user& user, int32_t threshold, int32_t agent_count,
    const std::vector<std::string>& agent_names) {
  return port_.enroll_in_account_recovery(user, threshold, agent_count, agent_names);
}

}  // namespace vaulder_app
