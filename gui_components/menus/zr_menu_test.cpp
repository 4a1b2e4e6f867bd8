/*
 * Exercises ZRMenu on the "fixture" menu resource, comparing its records with the QMenu actions
 * they describe. MenuFixture loads the resource and picks out the submenus; the tests then read
 * structure and padding, add toolbar images, look up mnemonics, or change the menu behind its back
 * and check that the records catch up. Two tests open real popups, and the pixel ratio test runs
 * its body through ExpectAtScaleFactor, reporting by returned text instead of by assertions.
 */
#include "gui_components/menus/zr_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <sstream>
#include <string>

#include "gui_components/images/bitmap_resources.h"
#include "gui_components/menus/menu_commands.h"
#include "gui_components/testing/qt_test_printers.h"
#include "gui_components/testing/scale_factor_child.h"

namespace vaulder_gui {
namespace {

constexpr uint32_t kAnnualReport = 40001, kExit = 40002, kIndex = 40003;

QStringList Texts(const ZRMenu& menu) {
  QStringList texts;
  for (const auto& record : menu.Records()) texts << record->text;
  return texts;
}

// Without a tab indexOf gives -1, and left(-1) returns the whole text.
QString Label(const QString& text) { return text.left(text.indexOf(QLatin1Char('\t'))); }

struct MenuFixture {
  MenuFixture() {
    loaded = menu.LoadMenuResource("fixture");
    file = menu.GetSubMenu(0);
    document = menu.GetSubMenu(1);
    // The null check lets a failed load reach the tests' own assertions instead of crashing in
    // this constructor. The three pointers come from `menu` and must not outlive it.
    recent = file != nullptr ? file->GetSubMenu(3) : nullptr;
  }
  ZRMenu menu;
  bool loaded = false;
  ZRMenu* file = nullptr;
  ZRMenu* document = nullptr;
  ZRMenu* recent = nullptr;
};

TEST(ZRMenuTest, APopupEndingItsLevelClosesTheParentAfterItsOwnItems) {
  MenuFixture f;
  ASSERT_TRUE(f.loaded);
  ASSERT_NE(f.file, nullptr);
  ASSERT_NE(f.document, nullptr);
  ASSERT_NE(f.recent, nullptr);
  // The recent popup is the last of File's four entries. If its end closed just its own level,
  // "&Document" would land inside File and not beside it.
  EXPECT_EQ(Texts(f.menu), QStringList({"&File", "&Document"}));
  EXPECT_EQ(f.file->Records().size(), 4u);
  EXPECT_EQ(f.recent->Records().size(), 2u);
  EXPECT_EQ(f.document->Records().size(), 5u);

  // Menu-bar entries stay ordinary text items; popup items are owner-drawn.
  for (const auto& record : f.menu.Records()) {
    EXPECT_EQ(record->flags, uint32_t{kMenuByPosition | kMenuPopup});
  }
  EXPECT_FALSE(ZRMenu::IsOwnerDrawnMenu(f.menu.Menu()));
  EXPECT_TRUE(ZRMenu::IsOwnerDrawnMenu(f.file->Menu()));
  EXPECT_TRUE(ZRMenu::IsOwnerDrawnMenu(f.recent->Menu()));
  EXPECT_TRUE(f.file->Records()[2]->flags & kMenuSeparator);
  EXPECT_TRUE(f.file->Records()[0]->flags & kMenuOwnerDraw);
  EXPECT_FALSE(f.file->Menu()->actions()[1]->isEnabled());
  EXPECT_TRUE(f.document->Menu()->actions()[2]->isChecked());
  QMenuBar bar;
  f.menu.FillMenuBar(&bar);
  ASSERT_EQ(bar.actions().size(), 2);
  EXPECT_EQ(bar.actions()[1]->menu(), f.document->Menu());
  EXPECT_NE(bar.style(), f.document->Menu()->style());

  QString text;
  // Flags 0 means a search by id, which from the top menu reaches down into the recent popup. With
  // kMenuByPosition the number is an index into this one menu, so 9 fails in a menu of five.
  EXPECT_TRUE(f.menu.GetItemText(kAnnualReport, text, 0));
  EXPECT_EQ(text, "Annual report");
  EXPECT_TRUE(f.document->GetItemText(3, text, kMenuByPosition));
  EXPECT_EQ(text, "E&xit && close");
  EXPECT_FALSE(f.document->GetItemText(9, text, kMenuByPosition));
  EXPECT_FALSE(ZRMenu().LoadMenuResource("no such menu"));
}

TEST(ZRMenuTest, AcceleratorsLineUpInTheirColumn) {
  MenuFixture f;
  ASSERT_TRUE(f.loaded);
  const QFontMetrics metrics(QApplication::font("QMenu"));
  // The column starts where the widest label plus one space ends; labels without a tab count
  // towards it too.
  int target = 0;
  for (const auto& record : f.document->Records()) {
    target = std::max(target, metrics.horizontalAdvance(Label(record->text).trimmed() + " "));
  }
  for (const auto& record : f.document->Records()) {
    SCOPED_TRACE(record->text.toStdString());
    if (!record->text.contains('\t')) {
      EXPECT_FALSE(record->text.endsWith(' '));  // a text without tab is left alone
      continue;
    }
    // Labels are padded with the fewest spaces that reach the target. For a target of 60 and
    // spaces of 4, a label of 47 takes four: 47 + 16 = 63 reaches it, while 47 + 12 = 59 does not.
    const QString label = Label(record->text);
    EXPECT_GE(metrics.horizontalAdvance(label), target);
    EXPECT_LT(metrics.horizontalAdvance(label.chopped(1)), target);  // no space too many
  }
  EXPECT_TRUE(f.document->Records()[1]->text.endsWith("\tCtrl+I"));
}

TEST(ZRMenuTest, AMenuTallerThanTheScreenScrollsInOneColumn) {
  ZRMenu menu;
  menu.CreatePopupMenu();
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  // A screen 800 pixels high gives 110 items, and at more than 8 pixels an item they need over
  // 880.
  const int count = screen.height() / 8 + 10;  // more items than the screen holds
  for (int i = 0; i < count; ++i) {
    menu.AppendItem(QStringLiteral("Item %1").arg(i), 0, static_cast<uint32_t>(40100 + i));
  }
  menu.Menu()->popup(screen.topLeft());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.Menu()));
  EXPECT_LE(menu.Menu()->height(), screen.height());
  const QList<QAction*> actions = menu.Menu()->actions();
  for (QAction* action : actions) {
    // An item in a second column would have a larger x than the first item.
    EXPECT_EQ(menu.Menu()->actionGeometry(action).x(),
              menu.Menu()->actionGeometry(actions.front()).x())
        << action->text().toStdString();
  }
  menu.Menu()->hide();
}

TEST(ZRMenuTest, ToolbarImagesReachEveryItemOfTheirCommand) {
  MenuFixture f;
  ASSERT_TRUE(f.loaded);
  EXPECT_FALSE(f.menu.LoadToolbarImages(73));  // no such toolbar: no images
  EXPECT_EQ(f.document->Records()[0]->image_index, -1);
  ASSERT_TRUE(f.menu.LoadToolbarImages(kBitmapMainToolbar));
  EXPECT_EQ(f.menu.IconSize(), QSize(16, 16));

  // The import command is the fourth image of the strip (after a separator); the oracle is
  // the strip itself, its magenta background transparent.
  const QImage strip =
      LoadBitmapResource(kBitmapMainToolbar).convertToFormat(QImage::Format_ARGB32);
  // The fourth image has index 3, so it starts at pixel 3 x 16 = 48.
  QImage expected = strip.copy(3 * 16, 0, 16, 16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // The mask drops the alpha byte before the comparison; writing 0 makes the pixel fully
      // transparent.
      if ((expected.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) expected.setPixel(x, y, 0);
    }
  }
  for (const ZRMenuData* record : {f.document->Records()[1].get(), f.recent->Records()[1].get()}) {
    ASSERT_EQ(record->image_index, 0);
    ASSERT_EQ(record->images.size(), 3u);
    EXPECT_EQ(record->images[0], expected);
    EXPECT_EQ(record->text.left(7), "&Import");
  }
  EXPECT_EQ(f.recent->IconSize(), QSize(16, 16));
  EXPECT_EQ(f.recent->Records()[0]->image_index, -1);  // not on the toolbar
  EXPECT_FALSE(f.file->Menu()->actions()[0]->icon().isNull());
}

// On a screen scaled by 2 the menus take the strip drawn for it: each item image is its 16
// units in 32 pixels, the strip's own pixels.
TEST(ZRMenuTest, ToolbarImagesAreDrawnForTheScreensPixelRatio) {
  ExpectAtScaleFactor("2", [] {
    // Problems are gathered as text, so one run can report several; an empty text means there were
    // none.
    std::ostringstream problems;
    MenuFixture f;
    if (!f.loaded || !f.menu.LoadToolbarImages(kBitmapMainToolbar)) return std::string("no menu");
    if (f.document->Menu()->devicePixelRatioF() != 2.0) problems << "menu ratio not 2; ";
    if (f.menu.IconSize() != QSize(16, 16)) problems << "icon size not 16 units; ";
    const QImage strip =
        LoadBitmapResource(kBitmapMainToolbar, 2.0).convertToFormat(QImage::Format_ARGB32);
    // At ratio 2 an image is 32 pixels wide, so the fourth starts at 96.
    QImage expected = strip.copy(3 * 32, 0, 32, 32);
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        if ((expected.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) expected.setPixel(x, y, 0);
      }
    }
    const ZRMenuData& record = *f.document->Records()[1];
    // Has to return here, because images[0] is read further down.
    if (record.images.size() != 3u) return problems.str() + "no images";
    for (const QImage& image : record.images) {
      if (image.size() != QSize(32, 32) || image.devicePixelRatio() != 2.0) {
        problems << "an image of " << image.width() << " pixels at ratio "
                 << image.devicePixelRatio() << "; ";
      }
    }
    if (record.images[0].convertToFormat(QImage::Format_ARGB32) != expected) {
      problems << "the image is not the strip's; ";
    }
    return problems.str();
  });
}

TEST(ZRMenuTest, TheFirstItemHoldingTheMnemonicRuns) {
  MenuFixture f;
  ASSERT_TRUE(f.loaded);
  QMenu* document = f.document->Menu();
  // A match is 0x20000 plus the item's position, so a match at position 0 still differs from 0, no
  // match. Case does not matter. In "E&xit && close" the x is the mnemonic and the doubled "&"
  // makes '&' match the same item, 0x20003, while the c of "close" has no "&" before it and finds
  // nothing.
  const struct {
    QChar c;
    uint32_t result;
  } cases[] = {{'n', 0x20000}, {'N', 0x20000}, {'i', 0x20001}, {'I', 0x20001}, {'o', 0x20002},
               {'x', 0x20003}, {'c', 0},       {'z', 0},       {'&', 0x20003}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QString(c.c).toStdString());
    EXPECT_EQ(ZRMenu::FindMnemonicItem(c.c, kMenuPopup, document), c.result);
  }
  EXPECT_EQ(ZRMenu::FindMnemonicItem('n', 0, document), 0u);
  EXPECT_EQ(ZRMenu::FindMnemonicItem('a', kMenuPopup, f.recent->Menu()), 0u);  // no "&"
  // This popup belongs to no ZRMenu, so even a fitting mnemonic finds nothing.
  QMenu plain;
  plain.addAction("&New");
  EXPECT_EQ(ZRMenu::FindMnemonicItem('n', kMenuPopup, &plain), 0u);

  // Typed in the open popup, the character runs the item.
  QSignalSpy triggered(document, &QMenu::triggered);
  document->popup(QPoint(10, 10));
  QTest::keyClick(document, Qt::Key_I);
  ASSERT_EQ(triggered.size(), 1);
  EXPECT_EQ(triggered[0][0].value<QAction*>()->data().toUInt(), uint32_t{kCommandImportDocument});
  EXPECT_FALSE(document->isVisible());
}

TEST(ZRMenuTest, ItemsAddedOrRemovedWithPlainCallsKeepTheRecordsInStep) {
  MenuFixture f;
  ASSERT_TRUE(f.loaded);
  QMenu* document = f.document->Menu();
  QAction* later = document->addAction("Added &later");
  later->setData(40010);
  // The order matters: addAction alone leaves the action without a record, and the lookup on the
  // next line creates it. The new item is the sixth, position 5, hence 0x20005.
  EXPECT_EQ(ZRMenu::RecordOf(later), nullptr);
  EXPECT_EQ(ZRMenu::FindMnemonicItem('l', kMenuPopup, document), 0x20005u);
  ASSERT_NE(ZRMenu::RecordOf(later), nullptr);
  EXPECT_EQ(ZRMenu::RecordOf(later)->id, 40010u);
  EXPECT_EQ(f.document->Records().size(), 6u);

  QAction* exit_item = document->actions()[3];
  // removeAction takes the action out without deleting it, so the pointer can still be used below.
  // ConvertToOwnerDrawn then drops its record, and the later item moves up from position 5 to 4.
  document->removeAction(exit_item);
  f.document->ConvertToOwnerDrawn();
  EXPECT_EQ(Texts(*f.document).size(), 5);
  EXPECT_FALSE(Texts(*f.document).contains("E&xit && close"));
  EXPECT_EQ(ZRMenu::RecordOf(exit_item), nullptr);
  EXPECT_EQ(ZRMenu::FindMnemonicItem('l', kMenuPopup, document), 0x20004u);

  // Items appended and inserted through the menu, and texts and images changed by command.
  ASSERT_TRUE(f.menu.InsertItem(kIndex, "&Before index", 0, 40020));
  EXPECT_EQ(document->actions()[3]->text(), "&Before index");
  ASSERT_TRUE(f.document->AppendItem("", 0, 0));
  EXPECT_TRUE(document->actions().last()->isSeparator());
  const QString renamed = "&Renamed";
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(Qt::red);
  QImage bitmap;
  EXPECT_EQ(ZRMenu::DrawImageListIconToBitmap({red}, f.menu, 0, bitmap), 1);
  EXPECT_EQ(bitmap.size(), f.menu.IconSize());
  // The change is asked of the top menu and shows up in the recent popup. The single bitmap
  // becomes a set of three images, as a toolbar image does.
  ASSERT_TRUE(f.menu.ModifyItemWithBitmap(&renamed, kAnnualReport, &bitmap));
  EXPECT_EQ(f.recent->Records()[0]->text, renamed);
  EXPECT_EQ(f.recent->Records()[0]->images.size(), 3u);
  // No item has the id 49999, so changing it or inserting before it fails.
  EXPECT_FALSE(f.menu.ModifyItem(&renamed, 49999, nullptr, 0));
  EXPECT_FALSE(f.menu.InsertItem(49999, "x", 0, 1));
  (void)kExit;
}

}  // namespace
}  // namespace vaulder_gui
