#include "platform/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

TEST(ErrorTextTest, GivesTheLibraryTextWithoutLineEndsAndKeepsErrno) {
  errno = EINTR;
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(ErrorText(EACCES), "Permission denied");
  EXPECT_EQ(errno, EINTR);
  const std::string unknown = ErrorText(98765);
  EXPECT_NE(unknown.find("98765"), std::string::npos);
  EXPECT_TRUE(unknown.back() != '\n' && unknown.back() != '\r');
}

}  // namespace
}  // namespace platform
