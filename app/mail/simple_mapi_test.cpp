#include "app/mail/simple_mapi.h"

#include "app/mail/testing/polling_wait.h"
#include "app/mail/testing/recording_xdg_email.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using mail_test::NoXdgEmail;
using mail_test::PollingWait;
using mail_test::RecordingXdgEmail;

MapiMessage Notification() {
  MapiMessage message;
  // The subject holds a leading-dash word, '&' and '?', which would start an option or a field if
  // left unescaped.
  message.subject = "Über -x & y?";
  message.note_text = "Hi,\r\n--help\r\n";
  message.recips = {{MAPI_TO, "Bob", "SMTP:bob@example.com"},
                    {MAPI_TO, "Carol", "SMTP:-c@ex.io"},
                    {MAPI_CC, "Dan", "d@ex.io"}};
  return message;
}

TEST(SimpleMapiTest, HandsOneEncodedUrlToXdgEmail) {
  RecordingXdgEmail tool;
  PollingWait wait;
  ASSERT_EQ(LoadSimpleMAPI(), SUCCESS_SUCCESS);
  EXPECT_EQ(MAPISendMail(0, wait, Notification(), MAPI_LOGON_UI, 0), SUCCESS_SUCCESS);
  // Recipient names are left out and the "SMTP:" prefix is gone; the comma between the two To
  // addresses stays unescaped as the separator.
  EXPECT_EQ(tool.Record(),
            (std::vector<std::string>{
                "1",
                "mailto:bob%40example%2ecom,%2dc%40ex%2eio?cc=d%40ex%2eio"
                "&subject=%c3%9cber%20%2dx%20%26%20y%3f&body=Hi%2c%0d%0a%2d%2dhelp%0d%0a"}));
  // The program now starts but exits with an error, which must count as not sent.
  tool.ExitWith(3);
  EXPECT_EQ(MAPISendMail(0, wait, Notification(), MAPI_LOGON_UI, 0), MAPI_E_FAILURE);
  EXPECT_EQ(UnloadSimpleMAPI(), SUCCESS_SUCCESS);
  EXPECT_EQ(MAPISendMail(0, wait, Notification(), MAPI_LOGON_UI, 0), MAPI_E_FAILURE);
}

TEST(SimpleMapiTest, NoXdgEmailOnPathGivesTwo) {
  const NoXdgEmail none;
  PollingWait wait;
  EXPECT_EQ(LoadSimpleMAPI(), MAPI_E_FAILURE);
  EXPECT_EQ(MAPISendMail(0, wait, Notification(), MAPI_LOGON_UI, 0), MAPI_E_FAILURE);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
