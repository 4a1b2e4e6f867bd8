// The masked edit keeps typed characters in its masked string and shows asterisks; cursor
// keys, Delete and the clipboard do nothing.
#include "archive_extractor/masked_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <string>

#include "archive_extractor/testing/masked_text.h"

namespace vaulder::extractor {
namespace {

TEST(MaskedEditTest, TypedCharactersGoToTheMaskedStringOnly) {
  MaskedEdit edit;
  edit.show();
  QTest::keyClicks(&edit, "p");
  // A character beyond ASCII arrives as text (QTest types ASCII only).
  QKeyEvent umlaut(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("ä"));
  QApplication::sendEvent(&edit, &umlaut);
  QTest::keyClicks(&edit, "55");
  EXPECT_EQ(clear_text(edit.Phrase()),
            "p\xc3\xa4"
            "55");
  EXPECT_EQ(edit.text(), "****");
  QTest::keyClick(&edit, Qt::Key_Left);
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClick(&edit, Qt::Key_Delete);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(clear_text(edit.Phrase()),
            "p\xc3\xa4"
            "5");
  QTest::keyClick(&edit, Qt::Key_Backspace);
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(clear_text(edit.Phrase()), "p");
  EXPECT_EQ(edit.text(), "*");

  QApplication::clipboard()->setText("pasted");
  QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Tab);
  EXPECT_EQ(clear_text(edit.Phrase()), "p");
  edit.ClearPhrase();
  EXPECT_EQ(edit.Phrase().Length(), 0u);
  EXPECT_EQ(edit.text(), "");
}

}  // namespace
}  // namespace vaulder::extractor
