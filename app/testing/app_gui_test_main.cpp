// The application's widget tests' main: one QApplication for the whole run, then GoogleTest.
// The test registration selects the offscreen platform; test discovery runs the program
// without it, so offscreen is the default here too and no test ever needs a display.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
