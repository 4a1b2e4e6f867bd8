/*
 * Forwards each call of EnginePortUsersEngine to the same-named method of `port_`, passing the
 * arguments through unchanged and handing back the port's bool as it came. Nothing is checked,
 * cached or logged on the way, so what lands in the out parameters, and what they hold after a
 * false, is decided by the port alone.
 */
#include "app/users/users_seams.h"

#include "app/core/engine_port.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"

namespace vaulder_app {

bool EnginePortUsersEngine::sign_user_key_set(vaulder_user& target, bool transitive,
                                              std::unique_ptr<vaulder_user_key_signature>& out) {
  return port_.sign_user_key_set(target, transitive, out);
}

bool EnginePortUsersEngine::calculate_trust(vaulder_user_info& users) {
  return port_.calculate_trust(users);
}

bool EnginePortUsersEngine::get_key_set_fingerprint(const vaulder_key_set& key_set,
                                                    std::string& hex_text, std::string& word_text) {
  return port_.get_key_set_fingerprint(key_set, hex_text, word_text);
}

bool EnginePortUsersEngine::get_user(const std::string& user_name,
                                     std::unique_ptr<vaulder_user>& out) {
  return port_.get_user(user_name, out);
}

bool EnginePortUsersEngine::get_user_full_name(const std::string& user_name, std::string& out) {
  return port_.get_user_full_name(user_name, out);
}

}  // namespace vaulder_app
