// The program's set-up over a settings store of the test's: the windows' profile is that
// store, and a user options record the engine builds (as it does for every record it reads)
// carries this machine's values from it.
#include "app/shell/application_setup.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/core/front_end_object_builder.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "gui_components/qt_platform/application_profile.h"
#include "platform/profile_settings.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

class ApplicationSetupTest : public ::testing::Test {
 protected:
  void TearDown() override {
    COptions::SetLocalSettingsStore(nullptr);
    vaulder_gui::SetApplicationProfile(nullptr);
  }
  platform::InMemoryProfileSettings profile_;
};

TEST_F(ApplicationSetupTest, TheProfileServesTheWindowsAndTheRecordsTheEngineBuilds) {
  ASSERT_TRUE(
      profile_.WriteProfileString(COptions::kSection, "Chat Sound Path", "/sounds/chat.wav"));
  SetUpApplication(profile_);
  EXPECT_EQ(&vaulder_gui::ApplicationProfile(), &profile_);

  const std::unique_ptr<vaulder_serialized_object> built =
      VaulderFrontEndObjectBuilder(COptions::kClassTag);
  ASSERT_NE(built, nullptr);
  const auto* options = dynamic_cast<const COptions*>(built.get());
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetChatSoundPath(), "/sounds/chat.wav");
  const std::unique_ptr<vaulder_serialized_object> policy =
      VaulderFrontEndObjectBuilder(COfficeOptions::kClassTag);
  ASSERT_NE(policy, nullptr);
  EXPECT_NE(dynamic_cast<const COfficeOptions*>(policy.get()), nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
