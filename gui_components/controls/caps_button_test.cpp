/*
 * Drives the box against a fake keyboard that records each switch sent to it, so the tests can
 * tell a change of the lamp from a change of Caps Lock. The fixture registers the fake for the
 * whole session, and each test then changes its state directly to play a key pressed elsewhere.
 */
#include "gui_components/controls/caps_button.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <vector>

#include "gui_components/qt_platform/window_system.h"

namespace vaulder_gui {
namespace {

class FakeKeyboard final : public platform::KeyboardState {
 public:
  bool Available() const override { return available; }
  std::optional<bool> GetCapsLock() override {
    if (!available) return std::nullopt;
    return caps;
  }
  // Takes effect at once, so after a click the recorded switch and the new state can both be
  // checked.
  bool LockCapsLock(bool on) override {
    sent.push_back(on);
    caps = on;
    return true;
  }
  bool available = true;
  bool caps = false;
  std::vector<bool> sent;
};

class CapsButtonTest : public ::testing::Test {
 protected:
  CapsButtonTest() { SetSessionKeyboard(&keyboard); }
  // This body runs before the member keyboard is destroyed, so the session never keeps a dangling
  // pointer.
  ~CapsButtonTest() override { SetSessionKeyboard(nullptr); }
  FakeKeyboard keyboard;
};

TEST_F(CapsButtonTest, AClickSendsOnlyWhenCapsLockDiffers) {
  const struct {
    const char* name;
    bool caps_at_show;
    bool caps_before_click;  // Caps Lock may change while nothing tells the box
    std::vector<bool> sent;
  } cases[] = {
      {"off, clicked on", false, false, {true}},
      {"on, clicked off", true, true, {false}},
      {"switched on elsewhere, clicked on", false, true, {}},
      {"switched off elsewhere, clicked off", true, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyboard.caps = c.caps_at_show;
    keyboard.sent.clear();
    QDialog dialog;
    CcapsButton box("Caps Lock", &dialog);
    dialog.show();
    EXPECT_EQ(box.isChecked(), c.caps_at_show);
    keyboard.caps = c.caps_before_click;
    // In the third case the box was shown unchecked and Caps Lock then went on: the click checks
    // the box, the keyboard already agrees, and nothing is sent.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_EQ(keyboard.sent, c.sent);
    EXPECT_EQ(keyboard.caps, box.isChecked());
  }
}

TEST_F(CapsButtonTest, TheBoxFollowsKeyReleasesInItsWindow) {
  QDialog dialog;
  CcapsButton box("Caps Lock", &dialog);
  auto* password = new QLineEdit(&dialog);
  QDialog other;
  auto* elsewhere = new QLineEdit(&other);
  dialog.show();
  other.show();
  keyboard.caps = true;
  // This release also passes the application-wide filter, but its window is not the box's.
  QTest::keyRelease(elsewhere, Qt::Key_CapsLock);
  EXPECT_FALSE(box.isChecked());
  QTest::keyRelease(password, Qt::Key_CapsLock);
  EXPECT_TRUE(box.isChecked());
  EXPECT_TRUE(keyboard.sent.empty());
}

TEST_F(CapsButtonTest, WithoutKeyboardAccessTheBoxStaysHidden) {
  keyboard.available = false;
  QDialog dialog;
  CcapsButton box("Caps Lock", &dialog);
  dialog.show();
  EXPECT_FALSE(box.isVisible());
  // Even a direct show() goes through the setVisible override, which drops the request.
  box.show();
  EXPECT_FALSE(box.isVisible());
  SetCapsLock(true);
  EXPECT_TRUE(keyboard.sent.empty());
}

}  // namespace
}  // namespace vaulder_gui
