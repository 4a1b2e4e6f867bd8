/*
 * Drives the password edit and the compose edit with simulated keys and clicks inside a real
 * dialog, then checks the secret, the caret, the notifications and the painted picture. The
 * fixture replaces the keyboard grab by a recorder and gives the password edit the focus, so tests
 * start with that edit active. Application-wide event filters record whether key events get past
 * the shield. Tests that need the filter installed before the shield becomes active move the focus
 * only after installing it.
 */
#include "gui_components/secure_edit/secure_edit_ex.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "engine/secure/clear_string.h"
#include "gui_components/secure_edit/no_key_log_edit.h"

namespace vaulder_gui {
namespace {

// Types text one key a character; QTest's own typing knows ASCII only.
void Type(QWidget* widget, const char* utf8) {
  for (const QChar c : QString::fromUtf8(utf8)) {
    // Qt's key codes for Latin letters equal their upper-case code points, so "é" is sent as key
    // 0xC9, while the text keeps the typed case.
    QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()),
                        QString(c), Qt::NoModifier);
  }
}

std::string Secret(const CSecureEditEx& edit) {
  ObfuscatedString text;
  edit.GetSecureText(text);
  ClearString clear;
  text.GetClearString(clear);
  return clear.text;
}

// Records every key event it is shown: a filter installed before the control got the focus.
class KeyRecorder final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
      texts.push_back(static_cast<QKeyEvent*>(event)->text());
    }
    // Returning false lets the event go on, so the recorder watches without changing what the
    // controls receive.
    return false;
  }
  std::vector<QString> texts;
};

// Notes grabs and releases in order under the widget's object name instead of taking the real
// keyboard.
class RecordingGrab final : public KeyboardGrabSeam {
 public:
  void Grab(QWidget* widget) override { calls.push_back("grab " + widget->objectName()); }
  void Release(QWidget* widget) override { calls.push_back("release " + widget->objectName()); }
  std::vector<QString> calls;
};

class SecureEditTest : public ::testing::Test {
 protected:
  SecureEditTest() {
    // The recorder has to be in place, and the edit named, before setFocus below, or the first
    // grab would be missed or logged without a name.
    SetKeyboardGrab(&grab_);
    auto* layout = new QVBoxLayout(&dialog_);
    edit_ = new CSecureEditEx(&dialog_);
    edit_->setObjectName("secret");
    other_ = new QLineEdit(&dialog_);
    layout->addWidget(edit_);
    layout->addWidget(other_);
    dialog_.show();
    // Focus events are delivered only in the active window, and the shield depends on them.
    QApplication::setActiveWindow(&dialog_);
    edit_->setFocus();
  }
  // This body runs before the members are destroyed, so the seam no longer points at grab_ while
  // the dialog and its edits go away.
  ~SecureEditTest() override { SetKeyboardGrab(nullptr); }

  RecordingGrab grab_;
  QDialog dialog_;
  CSecureEditEx* edit_;
  QLineEdit* other_;
};

TEST_F(SecureEditTest, TypingAndEditingTable) {
  struct Step {
    const char* what;
    std::function<void(CSecureEditEx*)> act;
    const char* secret;
    int caret;
    int changes;  // change notifications the step causes
  };
  const auto type = [](const char* text) { return [text](CSecureEditEx* e) { Type(e, text); }; };
  const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return [k, m](CSecureEditEx* e) { QTest::keyClick(e, k, m); };
  };
  // The steps share one edit and run in order, each starting from the text and caret the one
  // before left. The second starts at "abc" with caret 3: Left makes it 2, and X gives "abXc" with
  // caret 3 and a single notification.
  const Step steps[] = {
      {"three characters", type("abc"), "abc", 3, 3},
      {"caret left and insert",
       [&](CSecureEditEx* e) {
         QTest::keyClick(e, Qt::Key_Left);
         QTest::keyClicks(e, "X");
       },
       "abXc", 3, 1},
      {"backspace removes before the caret", key(Qt::Key_Backspace), "abc", 2, 1},
      {"delete removes after the caret", key(Qt::Key_Delete), "ab", 2, 1},
      {"a two-byte character is one", type("\xc3\xa9"), "ab\xc3\xa9", 3, 1},
      {"backspace takes both bytes", key(Qt::Key_Backspace), "ab", 2, 1},
      {"home then type",
       [&](CSecureEditEx* e) {
         QTest::keyClick(e, Qt::Key_Home);
         Type(e, "\xc3\xa9");
       },
       "\xc3\xa9"
       "ab",
       1, 1},
      {"shift+end empties the field", key(Qt::Key_End, Qt::ShiftModifier), "", 0, 1},
      {"two characters", type("pq"), "pq", 2, 2},
      {"moving the caret changes nothing", key(Qt::Key_Left), "pq", 1, 0},
      {"nor does backspace at the start",
       [&](CSecureEditEx* e) {
         QTest::keyClick(e, Qt::Key_Home);
         QTest::keyClick(e, Qt::Key_Backspace);
       },
       "pq", 0, 0},
      {"back to the end", key(Qt::Key_End), "pq", 2, 0},
  };
  int changes = 0;
  edit_->SetChangeHandler([&changes] { ++changes; });
  for (const Step& step : steps) {
    // Counting starts anew, so each step is held to its own notifications only.
    changes = 0;
    step.act(edit_);
    EXPECT_EQ(changes, step.changes) << step.what;
    EXPECT_EQ(Secret(*edit_), step.secret) << step.what;
    EXPECT_EQ(edit_->Caret(), step.caret) << step.what;
    // The expected number of asterisks is counted after decoding, so the two bytes of "é" call for
    // one.
    EXPECT_EQ(edit_->DisplayText(), QString(QString::fromUtf8(step.secret).size(), '*'))
        << step.what;
  }
  // Pasting five characters at the end of a two-character secret.
  QGuiApplication::clipboard()->setText("12345");
  // The last step left the caret at 2, behind "pq", so the paste appends.
  QTest::keyClick(edit_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Secret(*edit_), "pq12345");
  EXPECT_EQ(edit_->DisplayText(), "*******");
  // Setting the text notifies too, as the control's change notification does.
  changes = 0;
  edit_->SetSecureText(ObfuscatedString("other"));
  EXPECT_EQ(changes, 1);
  // The handler refers to the local counter, and the edit outlives this function, so the handler
  // is removed before the counter goes.
  edit_->SetChangeHandler({});
}

TEST_F(SecureEditTest, TheAsterisksAreCentredOnTheFieldsMiddleLine) {
  edit_->clearFocus();  // no caret in the pictures
  const QImage empty = edit_->grab().toImage();
  // The key events are sent to the widget directly, so typing works without the focus.
  Type(edit_, "correct horse");
  const QImage shot = edit_->grab().toImage();
  ASSERT_EQ(shot.size(), empty.size());
  // The rows where the asterisks' ink is: those that differ from the empty field.
  int top = -1, bottom = -1;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      if (shot.pixel(x, y) != empty.pixel(x, y)) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
    }
  }
  ASSERT_GE(top, 0);
  // The sum is twice the centre of the ink, which avoids halves: rows 12 to 16 in a height of 30
  // give 29 against 30. A difference of 2 allows the centre to be one pixel off.
  EXPECT_LE(std::abs((top + bottom + 1) - edit_->height()), 2)
      << "ink rows " << top << ".." << bottom << " in " << edit_->height();
}

TEST_F(SecureEditTest, ClickingBetweenAsterisksPlacesTheCaret) {
  QTest::keyClicks(edit_, "abcd");
  // The 4 matches the edit's left margin, so the click falls on the edge between the second and
  // third asterisk and the caret becomes 2.
  const int two = 4 + edit_->fontMetrics().horizontalAdvance("**");
  QTest::mouseClick(edit_, Qt::LeftButton, Qt::NoModifier, QPoint(two, edit_->height() / 2));
  QTest::keyClicks(edit_, "Z");
  EXPECT_EQ(Secret(*edit_), "abZcd");
}

TEST_F(SecureEditTest, UnmaskingShowsTheTextAndKeepsIt) {
  Type(edit_, "se\xc3\xa9");
  edit_->SetUnmasked(true);
  EXPECT_EQ(edit_->DisplayText(), QString::fromUtf8("se\xc3\xa9"));
  edit_->SetUnmasked(false);
  EXPECT_EQ(edit_->DisplayText(), "***");
  EXPECT_EQ(Secret(*edit_), "se\xc3\xa9");
  edit_->ClearText();
  EXPECT_EQ(Secret(*edit_), "");
}

TEST_F(SecureEditTest, TheSecretReachesNothingElse) {
  KeyRecorder earlier;
  // The focus leaves the edit first so that the recorder is already installed when the shield
  // becomes active again; a filter that was there earlier is the case under test.
  other_->setFocus();
  qApp->installEventFilter(&earlier);
  edit_->setFocus();
  QGuiApplication::clipboard()->setText("sentinel");
  QTest::keyClicks(edit_, "hunter2");
  for (const auto& [k, m] :
       {std::pair{Qt::Key_C, Qt::ControlModifier}, std::pair{Qt::Key_X, Qt::ControlModifier},
        std::pair{Qt::Key_A, Qt::ControlModifier}, std::pair{Qt::Key_Z, Qt::ControlModifier}}) {
    // None of these shortcuts is handled by the edit: the secret must stay whole and the clipboard
    // must keep its own text.
    QTest::keyClick(edit_, k, m);
  }
  EXPECT_EQ(Secret(*edit_), "hunter2");  // no undo, no cut
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "sentinel");
  EXPECT_TRUE(earlier.texts.empty());
  EXPECT_FALSE(edit_->testAttribute(Qt::WA_InputMethodEnabled));
  for (auto query : {Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImTextBeforeCursor,
                     Qt::ImTextAfterCursor}) {
    EXPECT_FALSE(edit_->inputMethodQuery(query).isValid());
  }
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit_);
  ASSERT_NE(accessible, nullptr);
  // One asterisk stands for each of the seven characters typed.
  EXPECT_EQ(accessible->text(QAccessible::Value), "*******");
  EXPECT_TRUE(accessible->state().passwordEdit);

  // Once the focus has gone, the earlier filter sees keys again.
  other_->setFocus();
  QTest::keyClicks(other_, "x");
  EXPECT_FALSE(earlier.texts.empty());
  qApp->removeEventFilter(&earlier);
}

TEST_F(SecureEditTest, ShieldHoldsTheKeyboardExactlyWhileFocused) {
  auto* compose = new CNoKeyLogEdit(&dialog_);
  compose->setObjectName("compose");
  dialog_.layout()->addWidget(compose);
  // A child added after its dialog was shown stays hidden until shown itself, and a hidden widget
  // cannot take the focus.
  compose->show();
  KeyRecorder earlier;
  qApp->installEventFilter(&earlier);
  compose->setFocus();
  EXPECT_TRUE(compose->IsShielded());
  QTest::keyClicks(compose, "confidential");
  EXPECT_EQ(compose->toPlainText(), "confidential");
  EXPECT_TRUE(earlier.texts.empty());
  other_->setFocus();
  EXPECT_FALSE(compose->IsShielded());
  qApp->removeEventFilter(&earlier);
  // The first grab comes from the fixture's setFocus. Moving the focus releases the old edit
  // before the new one grabs, so the two never hold the keyboard together; the line edit has no
  // shield and leaves no entry.
  EXPECT_EQ(grab_.calls, (std::vector<QString>{"grab secret", "release secret", "grab compose",
                                               "release compose"}));
}

}  // namespace
}  // namespace vaulder_gui
