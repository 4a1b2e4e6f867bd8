// Checks that need a screen of another device pixel ratio than the tests' one QApplication has:
// run in a copy of the test program started with QT_SCALE_FACTOR set, so that its QApplication
// scales every window by that factor (GoogleTest's death-test child re-runs the program with
// the parent's environment).
#ifndef GUI_COMPONENTS_TESTING_SCALE_FACTOR_CHILD_H
#define GUI_COMPONENTS_TESTING_SCALE_FACTOR_CHILD_H

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace vaulder_gui {

// Runs `check` in the child at `factor` ("2"); `check` answers an empty text when everything
// held, else what did not, which the failure shows.
inline void ExpectAtScaleFactor(const char* factor, const std::function<std::string()>& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const bool was_set = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
  const QByteArray before = qgetenv("QT_SCALE_FACTOR");
  qputenv("QT_SCALE_FACTOR", factor);
  EXPECT_EXIT(
      {
        const std::string problems = check();
        std::fprintf(stderr, "%s\n", problems.empty() ? "all held" : problems.c_str());
        std::fflush(stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "all held")
      << "at QT_SCALE_FACTOR=" << factor;
  if (was_set) {
    qputenv("QT_SCALE_FACTOR", before);
  } else {
    qunsetenv("QT_SCALE_FACTOR");
  }
}

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_SCALE_FACTOR_CHILD_H
