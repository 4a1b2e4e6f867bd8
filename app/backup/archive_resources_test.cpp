// What the client carries for its archives: the embedded program is this build's padded
// VaulderArchive, and the two backgrounds are 8-bit pictures of the sizes the program's windows
// take, which survive the user-interface block's packing and the program's unpacking.
#include "app/backup/archive_resources.h"

#include <gtest/gtest.h>

#include <QImage>

#include "archive_format/file_archive.h"
#include "archive_format/testing/test_folder.h"
#include "archive_format/ui_data.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace archive = vaulder::archive;

TEST(ArchiveResourcesTest, TheEmbeddedProgramIsTheBuiltVaulderArchive) {
  std::vector<uint8_t> embedded;
  ASSERT_TRUE(LoadEmbeddedExtractor(embedded));
  EXPECT_EQ(embedded.size(), archive::kExtractorSize);
  // Pins the size as a number too, 118784 bytes: if kExtractorSize and the program changed
  // together, the line above would still pass and this one would not.
  EXPECT_EQ(embedded.size(), 0x1D000u);
  const std::vector<uint8_t> built = vaulder::archive_testing::read_file(VAULDER_ARCHIVE_PROGRAM);
  EXPECT_TRUE(embedded == built) << "the client embeds another program than the one built";
  // Makes sure that the four bytes compared below are there.
  ASSERT_GE(embedded.size(), 4u);
  // The literal is in two parts because a hex escape takes every hex digit that follows: in one
  // piece, the E of "ELF" would be read as part of the escape.
  EXPECT_EQ(std::string(embedded.begin(), embedded.begin() + 4),
            "\x7f"
            "ELF");
}

// The top byte is cast before its shift, since as an int a value of 0x80 or more would not fit
// after moving up 24 bits. There is no range check, so callers test the size first.
uint32_t U32(const std::vector<uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(ArchiveResourcesTest, BackgroundsAreEightBitPicturesThatSurviveTheBlock) {
  // The order matters below: files[0] and files[1] go into the block as main and password picture,
  // and the last loop pairs rows[i] with the i-th unpacked one.
  const struct {
    int id;
    int width, height;
  } rows[] = {{kArchiveMainBackground, 416, 445}, {kArchivePasswordBackground, 322, 127}};
  std::vector<std::vector<uint8_t>> files;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    const QImage drawn = DrawArchiveBackground(row.id);
    ASSERT_EQ(drawn.format(), QImage::Format_Indexed8);
    EXPECT_EQ(drawn.size(), QSize(row.width, row.height));
    EXPECT_EQ(drawn.colorCount(), 256);
    const std::vector<uint8_t>& file = ArchiveBackgroundFile(row.id);
    // 14 + 40 bytes of headers and 256 colours of 4 bytes each. With that much present, the fixed
    // offsets below can be read.
    ASSERT_GE(file.size(), 54u + 1024u);
    // The file's own fields, read here rather than by an image reader.
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32(file, 2), file.size());
    EXPECT_EQ(U32(file, 10), 54u + 1024u);
    EXPECT_EQ(U32(file, 14), 40u);
    EXPECT_EQ(U32(file, 18), static_cast<uint32_t>(row.width));
    EXPECT_EQ(U32(file, 22), static_cast<uint32_t>(row.height));
    EXPECT_EQ(file[28], 8);
    EXPECT_EQ(U32(file, 30), 0u);
    EXPECT_EQ(U32(file, 46), 256u);
    // A width of 322 gives 324, so the password picture's file has 1078 + 324 * 127 = 42226 bytes.
    const uint32_t stride = (row.width + 3) / 4 * 4;
    EXPECT_EQ(file.size(), 54u + 1024u + stride * row.height);
    // An image reader sees the same picture.
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(file.data(), static_cast<int>(file.size()), "BMP"));
    // Both sides are brought to RGB32, so the comparison is of the colours seen and does not
    // depend on how a reader keeps its table.
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32),
              drawn.convertToFormat(QImage::Format_RGB32));
    files.push_back(file);
  }
  EXPECT_TRUE(DrawArchiveBackground(999).isNull());
  EXPECT_TRUE(ArchiveBackgroundFile(999).empty());

  // Packed into a block, as the builder does, and unpacked as the archive program does.
  std::vector<uint8_t> block;
  ASSERT_TRUE(archive::build_ui_data(kArchiveUiRectangles, files[0], files[1], &block));
  archive::ui_data_view view;
  std::string error;
  ASSERT_TRUE(archive::read_ui_data(block.data(), block.size(), &view, &error)) << error;
  // The rectangles have to come back number for number, because the program places its controls by
  // them.
  EXPECT_TRUE(std::equal(std::begin(view.rectangles), std::end(view.rectangles),
                         std::begin(kArchiveUiRectangles)));
  const std::pair<const uint8_t*, std::size_t> packed[] = {{view.main_bitmap, view.main_size},
                                                           {view.second_bitmap, view.second_size}};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<uint8_t> file;
    // Inside the block a bitmap is in a packed form; this turns it back into a file that an image
    // reader accepts. The picture is compared, not the file's bytes.
    ASSERT_TRUE(archive::packed_bitmap_file(packed[i].first, packed[i].second, &file));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(file.data(), static_cast<int>(file.size()), "BMP"));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGB32),
              DrawArchiveBackground(rows[i].id).convertToFormat(QImage::Format_RGB32));
  }
}

TEST(ArchiveResourcesTest, TheControlsSitInsideTheirBackgrounds) {
  const int32_t* r = kArchiveUiRectangles;
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    // The first four controls belong to the main window and the other three to the password
    // dialog. Cancel, for example, ends at 242 + 65 = 307 of 322 across and at 99 + 21 = 120 of
    // 127 down.
    const QSize picture = i < 4 ? QSize(416, 445) : QSize(322, 127);
    const QRect control(r[4 * i], r[4 * i + 1], r[4 * i + 2], r[4 * i + 3]);
    EXPECT_TRUE(QRect(QPoint(0, 0), picture).contains(control));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
