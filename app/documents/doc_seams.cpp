#include "app/documents/doc_seams.h"

#include "app/core/engine_port.h"
#include "engine/streams/input_stream.h"

namespace vaulder_app {

WorkFileStore DocumentsCentral::StoreDocumentState(CDocState&,
                                                   std::unique_ptr<ConstructorInputStream>) {
  return WorkFileStore();
}

bool EnginePortDocumentsEngine::is_session_ready() { return port_.is_session_ready(); }
bool EnginePortDocumentsEngine::is_online_session() { return port_.is_online_session(); }
bool EnginePortDocumentsEngine::is_offline_session() { return port_.is_offline_session(); }
bool EnginePortDocumentsEngine::get_object_info(uint64_t object_id, uint32_t mask,
                                                vaulder_object_info& out) {
  return port_.get_object_info(object_id, mask, out);
}
bool EnginePortDocumentsEngine::fetch_object_ids(uint32_t object_type, std::vector<uint64_t>& out) {
  return port_.fetch_object_ids(object_type, out);
}
bool EnginePortDocumentsEngine::current_user_may_lock_object(uint64_t object_id, bool& out) {
  return port_.current_user_may_lock_object(object_id, out);
}
bool EnginePortDocumentsEngine::current_user_may_override_lock(uint64_t object_id, bool& out) {
  return port_.current_user_may_override_lock(object_id, out);
}
bool EnginePortDocumentsEngine::current_user_has_share_bit_8(uint64_t object_id, bool& out) {
  return port_.current_user_has_share_bit_8(object_id, out);
}
bool EnginePortDocumentsEngine::current_user_has_share_bits_64_128_256(uint64_t object_id,
                                                                       bool& out) {
  return port_.current_user_has_share_bits_64_128_256(object_id, out);
}
bool EnginePortDocumentsEngine::current_user_may_delete_object(uint64_t object_id, bool& out) {
  return port_.current_user_may_delete_object(object_id, out);
}
bool EnginePortDocumentsEngine::current_user_has_null_key(bool& out) {
  return port_.current_user_has_null_key(out);
}
bool EnginePortDocumentsEngine::store_local_persistent_state(int32_t kind,
                                                             vaulder_serialized_object* state) {
  return port_.store_local_persistent_state(kind, state);
}
bool EnginePortDocumentsEngine::test_delta(uint64_t object_id, int file, bool& small) {
  return port_.test_delta(object_id, file, small);
}
bool EnginePortDocumentsEngine::get_last_known_object_timestamps(int64_t& object_timestamp,
                                                                 int64_t& private_data_timestamp) {
  return port_.get_last_known_object_timestamps(object_timestamp, private_data_timestamp);
}
bool EnginePortDocumentsEngine::get_union_share_list(const std::vector<uint64_t>& object_ids,
                                                     vaulder_object_share_list& out) {
  return port_.get_union_share_list(object_ids, out);
}
bool EnginePortDocumentsEngine::current_user_has_share_bits_16_32(uint64_t object_id, bool& out) {
  return port_.current_user_has_share_bits_16_32(object_id, out);
}
bool EnginePortDocumentsEngine::current_user_has_share_bit_512(uint64_t object_id, bool& out) {
  return port_.current_user_has_share_bit_512(object_id, out);
}
bool EnginePortDocumentsEngine::current_user_may_modify_share_list(uint64_t object_id, bool& out) {
  return port_.current_user_may_modify_share_list(object_id, out);
}
bool EnginePortDocumentsEngine::get_common_share_list(const std::vector<uint64_t>& object_ids,
                                                      vaulder_object_share_list& out) {
  return port_.get_common_share_list(object_ids, out);
}
bool EnginePortDocumentsEngine::make_object_unique_id(const std::vector<std::string>& texts,
                                                      vaulder_object_unique_id& out) {
  return port_.make_object_unique_id(texts, out);
}
bool EnginePortDocumentsEngine::get_user_info(std::unique_ptr<vaulder_user_info>& out) {
  return port_.get_user_info(out);
}
bool EnginePortDocumentsEngine::get_share_groups(std::unique_ptr<vaulder_share_groups>& out) {
  return port_.get_share_groups(out);
}

}  // namespace vaulder_app
