/*
 * Drives the rich-text control as a user would, with key events, mouse clicks, the clipboard and
 * the context menu, and checks the text, links, spelling marks and RTF that result. The fixture
 * puts its own objects behind the process-wide keyboard grab, URL opener and menu tracker, so
 * opened links are recorded and menus answer themselves. A test that wants a menu item sets
 * tracker_.pick before RunContextMenu; Track then records the items and returns the picked
 * command, and the test reads tracker_.items and the changed text.
 */
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <functional>
#include <random>

#include "gui_components/menus/menu_tracking.h"
#include "gui_components/menus/zr_menu.h"
#include "gui_components/testing/no_keyboard_grab.h"
#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/testing/recording_url_opener.h"
#include "gui_components/utilities/url_opening.h"
#include "security_tools/rtf/rtf_reader.h"
#include "security_tools/spell/spell_checker.h"

namespace vaulder_gui {
namespace {

// Answers the context menu: records its items ("-" a separator, "~" before a grayed one) and
// picks the item `pick` names.
class ScriptedTracker final : public PopupMenuTracker {
 public:
  // Returns the command number stored in the picked action's data, or 0 when no item has the text
  // `pick`. The items are those of the latest menu only, while has_icons stays true once any menu
  // has shown an icon.
  uint32_t Track(ZRMenu& menu, const QPoint&) override {
    items.clear();
    uint32_t picked = 0;
    for (const QAction* action : menu.Menu()->actions()) {
      if (action->isSeparator()) {
        items.push_back("-");
        continue;
      }
      items.push_back((action->isEnabled() ? "" : "~") + action->text());
      if (action->text() == pick) picked = action->data().toUInt();
      has_icons = has_icons || !action->icon().isNull();
    }
    return picked;
  }
  QString pick;
  QStringList items;
  bool has_icons = false;
};

class RichEditTest : public ::testing::Test {
 protected:
  RichEditTest() {
    SetKeyboardGrab(&grab_);
    SetUrlOpener(&opener_);
    SetMenuTracker(&tracker_);
    edit_.resize(400, 200);
    edit_.show();
    // The window must be active for setFocus to deliver a focus event, and that event is what
    // switches the key shield on.
    QApplication::setActiveWindow(&edit_);
    edit_.setFocus();
  }
  ~RichEditTest() override {
    // This body runs before the members are destroyed, so the hooks stop pointing at the fixture's
    // objects while those still exist.
    SetUrlOpener(nullptr);
    SetMenuTracker(nullptr);
    SetKeyboardGrab(nullptr);
  }

  void Type(const QString& text) {
    for (const QChar c : text) {
      // Every character is sent as Key_A; the control has to take the character from the event's
      // text, not from its key code.
      QTest::sendKeyEvent(QTest::Click, &edit_, Qt::Key_A, QString(c), Qt::NoModifier);
    }
  }
  // The middle of character `index` in viewport coordinates.
  QPoint PointOf(int index) {
    // Averages the caret positions before and after the character, which gives its middle only
    // while both lie on the same line.
    QTextCursor cursor(edit_.document());
    cursor.setPosition(index);
    const QRect left = edit_.cursorRect(cursor);
    cursor.setPosition(index + 1);
    const QRect right = edit_.cursorRect(cursor);
    return QPoint((left.left() + right.left()) / 2, left.center().y());
  }
  QPoint PointOf(const QString& word) {
    // Aims at the second character of the first occurrence, so that the point lies inside the word
    // and not on its edge.
    return PointOf(static_cast<int>(edit_.toPlainText().indexOf(word)) + 1);
  }

  NoKeyboardGrab grab_;
  RecordingUrlOpener opener_;
  ScriptedTracker tracker_;
  CSecureRichEditCtrl edit_;
};

TEST_F(RichEditTest, TheTextLimitKeepsWhatFits) {
  EXPECT_EQ(edit_.TextLimit(), 1048576);
  edit_.SetTextLimit(5);
  Type("abcdefg");
  EXPECT_EQ(edit_.toPlainText(), "abcde");
  QApplication::clipboard()->setText("XYZ");
  // Five of five characters are used and nothing is selected, so there is no room and the paste
  // changes nothing.
  edit_.paste();
  EXPECT_EQ(edit_.toPlainText(), "abcde");
  QTextCursor cursor = edit_.textCursor();
  cursor.setPosition(1);
  cursor.setPosition(3, QTextCursor::KeepAnchor);  // "bc" makes room for two
  edit_.setTextCursor(cursor);
  edit_.paste();
  EXPECT_EQ(edit_.toPlainText(), "aXYde");
  // The space after \rtf1 only ends the control word, so the text is the ten digits, of which the
  // limit of 5 keeps "01234".
  edit_.StreamInRtf("{\\rtf1 0123456789}");
  EXPECT_EQ(edit_.toPlainText(), "01234");
}

TEST_F(RichEditTest, AReadOnlyEditOpensOnlyWebAndMailLinksAndAnEditableOneNone) {
  edit_.setPlainText(
      "Web http://example.test/page files file:///etc/passwd mail mailto:ann@example.test "
      "host www.vaulder.test");
  edit_.setReadOnly(true);
  for (const char* link :
       {"http://example.test/page", "file:///etc/passwd", "mailto:ann", "www.vaulder"}) {
    QTest::mouseClick(edit_.viewport(), Qt::LeftButton, {}, PointOf(link));
  }
  QTest::mouseClick(edit_.viewport(), Qt::LeftButton, {}, PointOf("Web"));
  EXPECT_EQ(opener_.opened,
            (std::vector<std::string>{"http://example.test/page", "mailto:ann@example.test",
                                      "http://www.vaulder.test"}));
  opener_.opened.clear();
  QTest::mouseClick(edit_.viewport(), Qt::RightButton, {}, PointOf("http"));
  edit_.setReadOnly(false);
  QTest::mouseClick(edit_.viewport(), Qt::LeftButton, {}, PointOf("http"));
  EXPECT_TRUE(opener_.opened.empty());
}

// The links follow each edit through the paragraphs it touches only: after random inserts,
// removals, paragraph splits and joins, undo and redo, they are what FindLinks finds in the
// whole text, and the shown links cover them.
TEST_F(RichEditTest, LinksFollowEveryEditAsInTheWholeText) {
  // The no-break space and U+2028 come back from toPlainText as a space and a newline, one
  // character for one, so positions in the plain text still match those in the document.
  const QStringList pieces = {"http://a.test/x",
                              "www.b.test",
                              "mailto:c@d.test",
                              "word",
                              " ",
                              "\n",
                              ".",
                              ",",
                              "@",
                              QString(QChar::Nbsp),
                              QString(QChar(0x2028))};
  // The fixed seed gives the same edits on each run, so a failing step can be reproduced.
  std::mt19937 random(61);
  // The bound is included: below(3) gives 0 to 3. That is why the index into `pieces` is drawn
  // with size() - 1.
  auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(random() % (n + 1)); };
  edit_.setPlainText("See http://first.test and\nwww.second.test.");
  for (int step = 0; step < 400; ++step) {
    // characterCount includes the closing paragraph separator, so one less is the last valid
    // cursor position, 0 in an empty document.
    const int length = edit_.document()->characterCount() - 1;
    QTextCursor cursor(edit_.document());
    switch (random() % 8) {
      case 0:
      case 1:
      case 2: {
        cursor.setPosition(below(length));
        QString text;
        for (int i = 1 + below(3); i > 0; --i)
          text += pieces[below(static_cast<int>(pieces.size()) - 1)];
        cursor.insertText(text);
        break;
      }
      case 3:
      case 4: {
        const int from = below(length);
        cursor.setPosition(from);
        // The end is clamped to the text: with length 15, from 10 and a draw of 9, the selection
        // is 10 to 15. It may span a newline, and removing it then joins two paragraphs.
        cursor.setPosition(std::min(length, from + below(12)), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
      }
      case 5:
        cursor.setPosition(below(length));
        cursor.insertBlock();
        break;
      case 6:
        edit_.document()->undo();
        if (random() % 2 == 0) edit_.document()->redo();
        break;
      default:
        // Replaces the whole text, which also clears the undo history. It needs both a draw of 7
        // and a step such as 7, 57 or 107, so it stays rare.
        if (step % 50 == 7) edit_.setPlainText("mailto:e@f.test, then www.g.test");
        break;
    }
    const QString text = edit_.toPlainText();
    const std::vector<TextRange> expected = FindLinks(text);
    // Stops at the first difference, since each later step builds on the state this one left.
    ASSERT_EQ(edit_.Links(), expected) << "step " << step << ": " << text.toStdString();
    std::vector<TextRange> shown;
    for (const QTextEdit::ExtraSelection& selection : edit_.extraSelections()) {
      shown.push_back({selection.cursor.selectionStart(), selection.cursor.selectionEnd()});
    }
    ASSERT_EQ(shown, expected) << "step " << step << ": " << text.toStdString();
  }
}

TEST_F(RichEditTest, MisspellingsAreMarkedASecondAfterTypingAndReplacedFromTheMenu) {
  SpellChecker checker;
  edit_.EnableSpellCheck(true, &checker);
  Type("Recieve the pakage");
  EXPECT_TRUE(edit_.IsSpellCheckPending());
  EXPECT_TRUE(edit_.MisspelledRanges().empty());
  // Waits 700 ms, less than the delay. Had the next key not restarted the timer, the marks would
  // appear about 300 ms after it and the elapsed-time check below would fail.
  QTest::qWait(CSecureRichEditCtrl::kSpellCheckDelayMs - 300);
  Type(" ");  // typing again restarts the wait (and removes any marks)
  QElapsedTimer since_typing;
  since_typing.start();
  EXPECT_TRUE(edit_.MisspelledRanges().empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !edit_.MisspelledRanges().empty(); }, 5000));
  // A coarse timer may fire up to 5% early.
  EXPECT_GE(since_typing.elapsed(), CSecureRichEditCtrl::kSpellCheckDelayMs * 95 / 100);
  // Ranges are start and end, with the end excluded: "Recieve" is 0 to 7, "the" 8 to 11 and
  // "pakage" 12 to 18.
  EXPECT_EQ(edit_.MisspelledRanges(), (std::vector<TextRange>{{0, 7}, {12, 18}}));
  EXPECT_FALSE(edit_.UnderlineStrokes().empty());

  QTextCursor caret = edit_.textCursor();
  caret.setPosition(9);
  caret.setPosition(11, QTextCursor::KeepAnchor);  // "he" of "the"
  edit_.setTextCursor(caret);
  tracker_.pick = "Receive";
  edit_.RunContextMenu(PointOf("Recieve"));
  // Five is the least a menu with one suggestion can hold: the suggestion, the separator, Cut,
  // Copy and Paste.
  ASSERT_GE(tracker_.items.size(), 5);
  EXPECT_TRUE(tracker_.items.mid(0, 3).contains("Receive"))
      << tracker_.items.join(",").toStdString();
  // Suggestions must follow the capitalization of "Recieve", a capital and then small letters. The
  // last four items are the fixed ones and are left out.
  for (const QString& item : tracker_.items.mid(0, tracker_.items.size() - 4)) {
    EXPECT_TRUE(item[0].isUpper() && item.mid(1) == item.mid(1).toLower()) << item.toStdString();
  }
  EXPECT_EQ(tracker_.items.mid(tracker_.items.size() - 4),
            (QStringList{"-", "Cut", "Copy", "Paste"}));
  EXPECT_TRUE(tracker_.has_icons);
  EXPECT_EQ(edit_.toPlainText(), "Receive the pakage ");
  // The replacement must not go through the user's own selection, which still covers "he"
  // afterwards.
  EXPECT_EQ(edit_.textCursor().selectedText(), "he");
  // One undo brings the old word back, so the replacement has to be a single undo step.
  edit_.document()->undo();
  EXPECT_EQ(edit_.toPlainText(), "Recieve the pakage ");

  edit_.EnableSpellCheck(false, nullptr);
  EXPECT_TRUE(edit_.MisspelledRanges().empty());
  EXPECT_FALSE(edit_.IsSpellCheckPending());
}

TEST_F(RichEditTest, LinksAndAddressesAreNeitherUnderlinedNorOfferedSuggestions) {
  SpellChecker checker;
  edit_.EnableSpellCheck(true, &checker);
  edit_.setPlainText(
      "Recieve https://www.vaulder.example/Dokuments from alice.smiht@vaulder.example");
  edit_.CheckSpelling();
  EXPECT_EQ(edit_.MisspelledRanges(), (std::vector<TextRange>{{0, 7}}));
  // Every stroke lies under the one misspelled word.
  QTextCursor word_end(edit_.document());
  // Position 7 is just past the last letter of "Recieve", so its caret marks the right edge no
  // stroke may pass.
  word_end.setPosition(7);
  ASSERT_FALSE(edit_.UnderlineStrokes().empty());
  for (const QLine& stroke : edit_.UnderlineStrokes()) {
    EXPECT_LE(stroke.x2(), edit_.cursorRect(word_end).x());
  }
  // With an empty clipboard and no selection all three fixed items are grayed, and with no
  // suggestions there is no separator either.
  QApplication::clipboard()->clear();
  for (const char* word : {"Dokuments", "smiht"}) {
    edit_.RunContextMenu(PointOf(word));
    EXPECT_EQ(tracker_.items, (QStringList{"~Cut", "~Copy", "~Paste"})) << word;
  }
}

TEST_F(RichEditTest, MenusOfCorrectAndUnknownWordsAndOfReadOnlyText) {
  SpellChecker checker;
  edit_.EnableSpellCheck(true, &checker);
  edit_.setPlainText("the xqzvwy");
  edit_.CheckSpelling();
  QApplication::clipboard()->setText("clip");
  edit_.RunContextMenu(PointOf("the"));
  EXPECT_EQ(tracker_.items, (QStringList{"~Cut", "~Copy", "Paste"}));
  edit_.RunContextMenu(PointOf("xqzvwy"));
  // A rejected word without suggestions gets a grayed placeholder, whereas a correct word gets no
  // suggestion part at all.
  EXPECT_EQ(tracker_.items, (QStringList{"~(no suggestions)", "-", "~Cut", "~Copy", "Paste"}));
  edit_.selectAll();
  edit_.setReadOnly(true);
  tracker_.pick = "Copy";
  edit_.RunContextMenu(PointOf("the"));
  EXPECT_EQ(tracker_.items, (QStringList{"~Cut", "Copy", "~Paste"}));
  EXPECT_EQ(QApplication::clipboard()->text(), "the xqzvwy");
  // Emptied first, so that the text found afterwards can only come from Ctrl+C and not from the
  // menu's Copy above.
  QApplication::clipboard()->clear();
  QTest::keyClick(&edit_, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "the xqzvwy");
}

TEST_F(RichEditTest, AMisspelledWordThatWrapsIsNotUnderlined) {
  SpellChecker checker;
  edit_.EnableSpellCheck(true, &checker);
  edit_.resize(120, 200);
  // Forty letters without a space cannot fit on one line of a control 120 pixels wide, so the
  // second word has to wrap.
  edit_.setPlainText("xqzv " + QString(40, 'q'));
  edit_.CheckSpelling();
  ASSERT_EQ(edit_.MisspelledRanges().size(), 2u);
  QTextCursor cursor(edit_.document());
  // Position 5 is where the long word starts, after "xqzv ". A stroke under that word would lie
  // below the top of its caret.
  cursor.setPosition(5);
  const int top = edit_.cursorRect(cursor).top();
  for (const QLine& stroke : edit_.UnderlineStrokes()) {
    EXPECT_LT(stroke.y1(), top) << "only the first, unwrapped word is underlined";
  }
  // Without this check the loop above would also pass if nothing were underlined.
  EXPECT_FALSE(edit_.UnderlineStrokes().empty());
}

TEST_F(RichEditTest, RtfLoadsAndSavesThroughTheDocument) {
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Serif;}}{\\colortbl;\\red200\\green0\\blue0;}"
      "\\pard\\qc{\\b Bold} {\\f0\\fs28\\cf1 red serif} caf\\'e9 \\u20013?\\par"
      "\\pard{\\i\\ul under}\\line next}";
  edit_.StreamInRtf(rtf);
  EXPECT_EQ(edit_.toPlainText(),
            QString::fromUtf8("Bold red serif caf\xC3\xA9 \xE4\xB8\xAD\nunder\nnext"));
  EXPECT_EQ(edit_.document()->begin().blockFormat().alignment(), Qt::AlignHCenter);
  // Compares what the reader makes of both texts, because the saved RTF may spell the same content
  // differently.
  EXPECT_EQ(vaulder::ReadRtf(edit_.GetRtfText()), vaulder::ReadRtf(rtf));
  edit_.StreamInRtf("Not RTF {\\b at all}");
  EXPECT_EQ(edit_.toPlainText(), "Not RTF {\\b at all}");
}

TEST_F(RichEditTest, KeysPassThroughTheShieldWhileFocused) {
  struct Recorder : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      seen += event->type() == QEvent::KeyPress;
      return false;
    }
    int seen = 0;
  } recorder;
  // The focus is given up and taken again so that the shield's filter is installed after the
  // recorder's. Qt asks the latest filter first, and the recorder stays at 0 only if the shield
  // stops each key press before it.
  edit_.clearFocus();
  qApp->installEventFilter(&recorder);
  edit_.setFocus();
  EXPECT_TRUE(edit_.IsShielded());
  QTest::keyClicks(&edit_, "hidden");
  EXPECT_EQ(edit_.toPlainText(), "hidden");
  EXPECT_EQ(recorder.seen, 0);
  qApp->removeEventFilter(&recorder);
  edit_.clearFocus();
  EXPECT_FALSE(edit_.IsShielded());
}

}  // namespace
}  // namespace vaulder_gui
