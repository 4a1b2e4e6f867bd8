// The connection's users' requests once synchronised: the logged-in user's record (with office
// data), its private data, key signatures, key recovery, share groups and office data. The
// office checks each and answers the refusal's text, which the connection sends as a failure.
#include "engine/messages/key_recovery_messages.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/user_messages.h"
#include "testing/peer/peer_connection.h"

namespace vaulder::test_peer {

// Dispatches on the request's class tag, puts the request to office_ in the name of the logged-in
// user_name_, and turns the outcome into messages in out. An accepted request gets its answer
// first and its notifications after it. A refused one breaks out of the switch with the office's
// text in refusal, and the shared fail() at the end answers it; manage_users alone answers its own
// refusal. False means that the tag is none of those handled here and that out is untouched.
bool connection::handle_user_request(msg& request, reply& out) {
  std::string refusal;
  switch (request.get_class_tag()) {
    case msg_cr_modify_user::kType: {
      auto& modify = static_cast<msg_cr_modify_user&>(request);
      msg_sr_modify_user response;
      start_answer(request, response);
      // Record and office data go to the office in one call, with a null pointer when the request
      // carries no office data, so one refusal covers both and neither notice goes out.
      if (!office_.modify_user(user_name_, *modify.user,
                               modify.office_data_included ? &modify.office_data : nullptr,
                               modify.office_data_digest, &response.user_timestamp, &refusal)) {
        break;
      }
      answer(response, out);
      notify_users({user_name_}, out);
      if (modify.office_data_included) notify_office_data(out);
      return true;
    }
    case msg_cr_modify_user_private_data::kType: {
      msg_sr_modify_user_private_data response;
      start_answer(request, response);
      if (!office_.set_user_private_data(
              user_name_, *static_cast<msg_cr_modify_user_private_data&>(request).user,
              &response.private_data_timestamp, &refusal)) {
        break;
      }
      answer(response, out);
      return true;
    }
    case msg_cr_set_user_key_signatures::kType: {
      auto& set = static_cast<msg_cr_set_user_key_signatures&>(request);
      // Nothing here depends on the outcome of this check: the same timestamp still goes on to the
      // office.
      check_timestamp("msg_cr_set_user_key_signatures: last known user timestamp",
                      set.last_known_user_timestamp);
      msg_sr_set_user_key_signatures response;
      start_answer(request, response);
      if (!office_.add_key_signatures(user_name_, set.last_known_user_timestamp, set.signatures,
                                      &response.signature_timestamps, &response.users, &refusal)) {
        break;
      }
      answer(response, out);
      // One name per signature, repeats included: signatures on user02, user03 and user02 give
      // three names.
      std::vector<std::string> signed_users;
      for (const auto& signature : set.signatures) signed_users.push_back(signature->user_name);
      notify_users(signed_users, out);
      return true;
    }
    case msg_cr_get_user_key_recovery_material::kType: {
      auto& get = static_cast<msg_cr_get_user_key_recovery_material&>(request);
      msg_sr_get_user_key_recovery_material response;
      start_answer(request, response);
      response.user =
          office_.recovery_material(user_name_, get.user_name, get.user_timestamp, &refusal);
      // Null is the refusal here, in place of a false return; the started response is dropped.
      if (response.user == nullptr) break;
      answer(response, out);
      return true;
    }
    // Both requests carry a whole user record and share replace_user, which learns from the
    // recover flag which of them it serves.
    case msg_cr_disclose_user_key_recovery_material::kType:
    case msg_cr_recover_user_key::kType: {
      const bool recover = request.get_class_tag() == msg_cr_recover_user_key::kType;
      const vaulder_user& record =
          recover ? *static_cast<msg_cr_recover_user_key&>(request).user
                  : *static_cast<msg_cr_disclose_user_key_recovery_material&>(request).user;
      // Kept outside a response because the two answers are of different classes.
      int64_t timestamp = 0;
      if (!office_.replace_user(user_name_, record, recover, &timestamp, &refusal)) break;
      if (recover) {
        msg_sr_recover_user_key response;
        start_answer(request, response);
        response.user_timestamp = timestamp;
        answer(response, out);
      } else {
        msg_sr_disclose_user_key_recovery_material response;
        start_answer(request, response);
        response.user_timestamp = timestamp;
        answer(response, out);
      }
      // The record's user is named, not the sender, who may be someone else: user01 may send the
      // record of user03.
      notify_users({record.get_username()}, out);
      return true;
    }
    case msg_cr_set_share_groups::kType: {
      auto& set = static_cast<msg_cr_set_share_groups&>(request);
      if (!office_.set_share_groups(user_name_, set.share_groups, set.share_groups_digest,
                                    &refusal)) {
        break;
      }
      msg_sr_set_share_groups response;
      start_answer(request, response);
      answer(response, out);
      notify_share_groups(out);
      return true;
    }
    case msg_cr_set_office_data::kType: {
      auto& set = static_cast<msg_cr_set_office_data&>(request);
      if (!office_.set_office_data(user_name_, set.office_data, set.office_data_digest, &refusal)) {
        break;
      }
      msg_sr_set_office_data response;
      start_answer(request, response);
      answer(response, out);
      notify_office_data(out);
      return true;
    }
    case msg_cr_manage_users::kType: {
      auto& manage = static_cast<msg_cr_manage_users&>(request);
      msg_sr_manage_users response;
      start_answer(request, response);
      // Set before the office is asked, so a refused answer carries it too.
      response.audit_time = office_.server_time();
      bool for_the_user = false;
      if (!office_.manage_users(user_name_, manage.users, *manage.log_object,
                                &response.user_timestamps, &response.log_object_id,
                                &response.log_object_timestamp, &refusal, &for_the_user)) {
        response.success = false;
        response.error_text = refusal;
        response.error_for_the_user = for_the_user;
        // Timestamps filled in before the office refused must not go out with a failure.
        response.user_timestamps.clear();
        answer(response, out);
        // A break here would add a second answer through fail().
        return true;
      }
      answer(response, out);
      // Each notice is built for its reader, since user_for takes the reader's name. Users for
      // whom it gives null are left out: of three managed users with one null, the reader's notice
      // lists two.
      notify_members(
          [&](const std::string& reader) {
            auto notice = std::make_unique<msg_sn_manage_users>();
            for (const auto& user : manage.users) {
              std::unique_ptr<vaulder_user> record = office_.user_for(user->get_username(), reader);
              if (record != nullptr) notice->users.push_back(std::move(record));
            }
            return notice;
          },
          out);
      return true;
    }
    default:
      return false;
  }
  // Reached only by break. No case writes refusal itself, so the text sent is whatever the office
  // call left there.
  fail(request, refusal.c_str(), out);
  return true;
}

}  // namespace vaulder::test_peer
