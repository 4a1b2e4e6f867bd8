/*
 * Tests the keys, the growth and the drawing of the program's image lists, and the indexes of the
 * shared system lists under them. The shared lists live as long as any object that holds them, so
 * the tests keep their lists local and one of them starts by checking that none is left alive. The
 * icon tests run against real drawing code and the desktop's icon lookup, not fakes.
 */
#include "gui_components/images/vaulder_image_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "engine/base/log.h"
#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {
namespace {

// The padded " plan.v2.xls " covers both the trimming and the choice of the last dot, and "README"
// the name without a dot.
TEST(VaulderImageListTest, IconKeys) {
  const struct {
    const char* name;
    bool small, open;
    const char* key;
  } cases[] = {{"notes.txt", true, false, "sc.txt"},
               {"REPORT.DOC", false, true, "lo.DOC"},
               {" plan.v2.xls ", true, true, "so.xls"},
               {"README", true, false, "sc.README"},
               {".profile", false, false, "lc.profile"}};
  for (const auto& c : cases) {
    EXPECT_EQ(VaulderImageList::MakeIconKey(c.name, c.small, c.open).toStdString(), c.key);
  }
}

TEST(VaulderImageListTest, FileTypeIconsAreAddedOncePerKey) {
  VaulderImageList list(0);
  const int strip = list.Count();
  EXPECT_EQ(strip, VaulderImageList::kIconSet0Count);
  const int doc = list.GetFileIconIndex("REPORT.DOC", true, false);
  const int doc_lower = list.GetFileIconIndex("notes.doc", true, false);
  // The first file type lands right behind the strip: with a strip of 17 icons its index is 17,
  // and the next new key gets 18.
  EXPECT_EQ(doc, strip);
  EXPECT_EQ(doc_lower, strip + 1);  // the key keeps the extension's case
  EXPECT_EQ(list.GetFileIconIndex("other.DOC", true, false), doc);
  EXPECT_EQ(list.Count(), strip + 2);
  EXPECT_FALSE(list.GetIcon(doc).isNull());
  EXPECT_EQ(VaulderImageList(1).Count(), VaulderImageList::kIconSet1Count);
}

TEST(SystemImageListTest, FoldersDrivesAndFilesHaveTheirOwnIcons) {
  EXPECT_EQ(CSystemImageList::Alive(), 0);
  EXPECT_EQ(CSystemImageList::GetIconIndex("/home/", true, false), -1);  // no lists yet
  CSystemImageList lists;
  const int folder = CSystemImageList::GetIconIndex("/home/user/", true, false);
  const int open_folder = CSystemImageList::GetIconIndex("/home/user/", true, true);
  const int root = CSystemImageList::GetIconIndex("/", true, false);
  const int text = CSystemImageList::GetIconIndex("a.txt", true, false);
  // Size is no part of the shared list's key, so asking for the large icon finds the same index.
  EXPECT_EQ(CSystemImageList::GetIconIndex("/tmp/b.txt", false, false), text);
  EXPECT_EQ(CSystemImageList::GetIconIndex("txt", true, false), text);  // looked up as *.txt
  EXPECT_EQ(CSystemImageList::GetIconIndex(".txt", true, false), text);
  // A set drops duplicates, so a size of 4 proves that all four indexes differ.
  EXPECT_EQ((std::set<int>{folder, open_folder, root, text}).size(), 4u);
  EXPECT_FALSE(CSystemImageList::GetIcon(folder, true).isNull());
}

TEST(VaulderImageListDeathTest, AnUnknownSetIsABrokenInvariant) {
  EXPECT_EXIT(
      {
        vaulder::SetLogSink([](const char* line) { fprintf(stderr, "%s\n", line); });
        VaulderImageList list(2);
      },
      ::testing::ExitedWithCode(255), "VaulderImageList::VaulderImageList");
}

TEST(VaulderImageListTest, IconsAreDrawnForHigherPixelRatios) {
  for (const int set : {0, 1}) {
    const VaulderImageList list(set);
    for (int i = 0; i < list.Count(); ++i) {
      SCOPED_TRACE(::testing::Message() << "set " << set << " icon " << i);
      const QIcon icon = list.GetIcon(i);
      for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        const QPixmap pixmap = icon.pixmap(QSize(16, 16), ratio);
        // Drawn at the device's size, not a 16 x 16 picture scaled up.
        EXPECT_EQ(pixmap.size(), QSize(16, 16) * ratio) << ratio;
        // The pixmap's size alone would not show where its pixels came from, so the icon must also
        // list that size as its own: 24 x 24 for a ratio of 1.5.
        EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16) * ratio)) << ratio;
      }
    }
  }
  EXPECT_TRUE(LoadIconResource(kIconProgram).availableSizes().contains(QSize(32, 32)));
  EXPECT_TRUE(LoadIconResource(kIconProgram).availableSizes().contains(QSize(48, 48)));
}

}  // namespace
}  // namespace vaulder_gui
