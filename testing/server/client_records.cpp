#include "testing/server/client_records.h"

#include "engine/serialization/engine_object_builder.h"

namespace vaulder::test_server {

std::unique_ptr<COfficeOptions> client_records_policy(const std::string& office_name,
                                                      int32_t level) {
  auto policy = std::make_unique<COfficeOptions>();
  policy->Configured = true;
  policy->SecurityLevel = level;
  policy->KeyExpiryMonths = 12;
  policy->PasswordHistoryMonths = 6;
  policy->MinPasswordLength = 10;
  policy->EnableChat = false;
  policy->SetDefaultRecoveryAgents({"user01"});
  policy->SetCustomText(COfficeOptions::kWelcomeMessageSlot, "Welcome to " + office_name);
  policy->Changed = false;
  return policy;
}

std::unique_ptr<COptions> client_records_options(const std::string& user_name) {
  auto options = std::make_unique<COptions>();
  options->RecentDocumentCount = 20;
  options->UploadChunkKB = 128;
  options->SetReplyPrefix(user_name + "> ");
  options->SetHiddenFilters({3, 5});
  options->AddTrustedExtension("vsd");
  options->Changed = false;
  return options;
}

void use_client_records(test_peer::record_makers& makers, int32_t level) {
  makers.office_options = [level](const std::string& office_name) {
    return std::unique_ptr<vaulder_serialized_object>(client_records_policy(office_name, level));
  };
  makers.user_options = [](const std::string& user_name) {
    return std::unique_ptr<vaulder_serialized_object>(client_records_options(user_name));
  };
}

std::unique_ptr<vaulder_serialized_object> client_records_builder(uint32_t class_tag) {
  if (class_tag == COfficeOptions::kClassTag) return COfficeOptions::build();
  if (class_tag == COptions::kClassTag) return COptions::build();
  return vaulder_engine_serializer::object_builder(class_tag);
}

void use_client_records(vaulder_client_callbacks& callbacks) {
  callbacks.object_builder = client_records_builder;
  callbacks.user_options_class = COptions::get_class_tag_callback;
  callbacks.office_options_class = COfficeOptions::get_class_tag_callback;
  callbacks.default_user_options = COptions::CreateDefaultUserOptionsCallback;
  callbacks.default_office_options = COfficeOptions::CreateDefaultOfficeOptionsCallback;
  callbacks.key_expiry_months = COfficeOptions::GetKeyExpiryMonthsCallback;
  callbacks.streaming_settings = COptions::GetStreamingSettingsCallback;
}

}  // namespace vaulder::test_server
