/*
 * Checks CHyperLink against a recording opener and scripted message boxes, so the tests can read
 * what was handed over for opening or display. The fixture installs both before each test body; a
 * test then picks the outcome with opener.starts and opener.failure and looks at opener.opened and
 * boxes.shown(). Real mouse clicks, sent events and direct static calls drive the link, and the
 * results cover rewritten targets, the visited flag, failure texts, colours and geometry.
 */
#include "gui_components/notify/hyper_link.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>
#include <string>
#include <vector>

#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/testing/recording_url_opener.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/url_opening.h"

namespace vaulder_gui {
namespace {

class HyperLinkTest : public ::testing::Test {
 protected:
  HyperLinkTest() {
    SetUrlOpener(&opener);
    SetMessageBoxes(&boxes);
  }
  // The destructor body runs before the members are destroyed, so the installed pointers are
  // withdrawn while opener and boxes still exist.
  ~HyperLinkTest() override {
    SetUrlOpener(nullptr);
    SetMessageBoxes(nullptr);
  }
  RecordingUrlOpener opener;
  ScriptedMessageBoxes boxes;
};

TEST_F(HyperLinkTest, TargetsOpenAsGivenAndAddressesAsMailLinks) {
  const struct {
    const char* target;
    const char* opened;
  } cases[] = {
      {"support@Vaulder.example", "mailto:support@Vaulder.example"},
      {"support@vaulder.example?subject=Key%20Help",
       "mailto:support@vaulder.example?subject=Key%20Help"},
      {"mailto:Support@Vaulder.example", "mailto:Support@Vaulder.example"},
      {"MAILTO:a@b.example", "MAILTO:a@b.example"},
      {"https://www.Vaulder.example/Help?from=a@b", "https://www.Vaulder.example/Help?from=a@b"},
      {"http://WWW.VAULDER.EXAMPLE/", "http://WWW.VAULDER.EXAMPLE/"},
      {"www.Vaulder.example", "www.Vaulder.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Cleared for each case, so the size check below proves one opening per call.
    opener.opened.clear();
    EXPECT_EQ(CHyperLink::OpenUrl(c.target), CHyperLink::kOpened);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], c.opened);
  }
  // With opener.failure left at its initial value the answer is 31, the code for a missing
  // handler.
  opener.starts = false;
  EXPECT_EQ(CHyperLink::OpenUrl("https://www.vaulder.example"), 31);
}

TEST_F(HyperLinkTest, AClickVisitsTheLinkOrReportsWhyNot) {
  // No target is given, so the text has to serve as target and tooltip as well.
  CHyperLink link("www.vaulder.example");
  link.show();
  EXPECT_EQ(link.GetTarget(), "www.vaulder.example");
  EXPECT_EQ(link.toolTip(), "www.vaulder.example");
  EXPECT_TRUE(link.font().underline());
  EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(link.CurrentColour(), CHyperLink::kLinkColour);

  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(opener.opened, std::vector<std::string>({"www.vaulder.example"}));
  EXPECT_TRUE(link.GetVisited());
  EXPECT_EQ(link.CurrentColour(), CHyperLink::kVisitedColour);
  // CurrentColour only computes the colour; the palette shows that UpdateLook also applied it.
  EXPECT_EQ(link.palette().color(QPalette::WindowText), CHyperLink::kVisitedColour);
  EXPECT_TRUE(boxes.shown().empty());

  // The link is visited by now, so this failing click also proves that a failure takes the mark
  // away again.
  opener.starts = false;
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_FALSE(link.GetVisited());
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].title, "Vaulder");
  EXPECT_EQ(boxes.shown()[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes.shown()[0].text,
            "Unable to open hyperlink:\n\nThere is no application associated\nwith the given "
            "filename extension.");
}

TEST_F(HyperLinkTest, EachFailureOfTheOpenerGetsTheNearestText) {
  using platform::UrlOpenResult;
  const struct {
    UrlOpenResult failure;
    const char* text;
  } cases[] = {
      {UrlOpenResult::kNoOpener,
       "There is no application associated\nwith the given filename extension."},
      {UrlOpenResult::kNotFound, "The specified file was not found."},
      {UrlOpenResult::kRefused, "The operating system denied\naccess to the specified file."},
      {UrlOpenResult::kFailed, "The operating system is out\nof memory or resources."},
  };
  CHyperLink link("file:///home/user/Vaulder%20Work/Annual%20report.odt");
  link.show();
  opener.starts = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    opener.failure = c.failure;
    // The boxes add up over the cases, so each one is checked against the count before its click.
    const size_t shown = boxes.shown().size();
    QTest::mouseClick(&link, Qt::LeftButton);
    EXPECT_FALSE(link.GetVisited());
    ASSERT_EQ(boxes.shown().size(), shown + 1);
    EXPECT_EQ(boxes.shown().back().text, QString("Unable to open hyperlink:\n\n") + c.text);
  }
}

// 26 keeps the trailing blank of its text. 99 and -1 are not in the list and take the default
// branch, which prints the number with its sign.
TEST_F(HyperLinkTest, ErrorTexts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{0, "The operating system is out\nof memory or resources."},
               {2, "The specified file was not found."},
               {26, "A sharing violation occurred. "},
               {32, "The specified dynamic-link library was not found."},
               {99, "Unknown Error (99) occurred."},
               {-1, "Unknown Error (-1) occurred."}};
  for (const auto& c : cases) EXPECT_EQ(CHyperLink::ErrorText(c.code), c.text);
}

TEST_F(HyperLinkTest, TheMouseOverItShowsTheHoverColour) {
  CHyperLink link("Support", nullptr, "support@vaulder.example");
  EXPECT_EQ(link.text(), "Support");
  EXPECT_EQ(link.toolTip(), "support@vaulder.example");
  link.show();
  // The event is built and sent by hand, so the test does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&link, &enter);
  // No hover colour has been set yet, so the palette's highlight colour stands in.
  EXPECT_EQ(link.CurrentColour(), link.palette().color(QPalette::Highlight));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&link, &leave);
  EXPECT_EQ(link.CurrentColour(), CHyperLink::kLinkColour);
  link.SetColours(Qt::red, Qt::green, Qt::blue);
  QApplication::sendEvent(&link, &enter);
  EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(Qt::blue));
}

// Each alignment must hold its own anchor: the left edge, the right edge or the centre. AlignTop
// keeps y out of the matter, since only vertical centring moves the top.
TEST_F(HyperLinkTest, TheControlFollowsItsTextFromItsAlignment) {
  const struct {
    const char* name;
    Qt::Alignment alignment;
    bool keeps_right;
    bool keeps_centre;
  } cases[] = {{"left", Qt::AlignLeft, false, false},
               {"right", Qt::AlignRight, true, false},
               {"centred", Qt::AlignHCenter, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget dialog;
    // Owned by the dialog, which deletes it at the end of each case.
    auto* link = new CHyperLink("x", &dialog);
    link->setAlignment(c.alignment | Qt::AlignTop);
    link->setGeometry(100, 10, 200, 40);
    const QRect before = link->geometry();
    for (const char* text : {"www.vaulder.example/a/much/longer/target", "short"}) {
      link->SetTarget(text);
      // Measured with the link's own font, the same way PositionWindow does it.
      const QSize extent = QFontMetrics(link->font()).size(Qt::TextSingleLine, text);
      EXPECT_EQ(link->size(), extent);
      EXPECT_EQ(link->y(), before.y());
      if (c.keeps_right) {
        EXPECT_EQ(link->geometry().right(), before.right());
      } else if (c.keeps_centre) {
        // Halving an odd difference in width drops half a pixel, so the centre may be off by one.
        EXPECT_LE(std::abs(link->geometry().center().x() - before.center().x()), 1);
      } else {
        EXPECT_EQ(link->x(), before.x());
      }
      // Puts the wide box back, so the second text starts from the same anchor as the first.
      link->setGeometry(before);
    }
  }
}

}  // namespace
}  // namespace vaulder_gui
