// What the client carries for its self-extracting archives: the archive program that stands
// at the start of every archive (the built VaulderArchive, embedded in the client), the two
// background pictures of the program's windows, and where the program places its controls
// over them.
#ifndef APP_BACKUP_ARCHIVE_RESOURCES_H
#define APP_BACKUP_ARCHIVE_RESOURCES_H

#include <QImage>
#include <cstdint>
#include <functional>
#include <vector>

#include "archive_format/ui_data.h"

namespace vaulder_app {

// Resource numbers.
enum ArchiveResource : int {
  kArchiveProgramResource = 106,     // the program ("EXE")
  kArchiveMainBackground = 110,      // the main window's background, 416 x 445
  kArchivePasswordBackground = 111,  // the password dialog's background, 322 x 127
};

// Hands out the archive program's bytes; false when it cannot. Any thread. The archive builder
// takes it as it is and refuses a program that is not exactly kExtractorSize bytes.
using ExtractorProvider = std::function<bool(std::vector<uint8_t>& program)>;

// The program embedded in the client: the padded VaulderArchive of this build.
bool LoadEmbeddedExtractor(std::vector<uint8_t>& program);

// The seven rectangles (x, y, width, height) the program places its controls at: the
// description list, the file list, Extract and Quit over the main background; the password
// edit, OK and Cancel over the password background.
extern const int32_t kArchiveUiRectangles[vaulder::archive::kUiRectangleValues];

// The background of that number, 8 bits per pixel with a table of 256 colours; a null image
// for any other number. Drawn for the project. GUI thread only (it draws text).
QImage DrawArchiveBackground(int id);

// An 8-bit image as a bitmap file (".bmp": file header, information header, the 256 colours,
// rows bottom-up, each padded to 4 bytes); empty for an image of another format.
std::vector<uint8_t> BitmapFileOf(const QImage& image);

// The bitmap file of background `id`, drawn once per process; empty for another number. GUI
// thread only.
const std::vector<uint8_t>& ArchiveBackgroundFile(int id);

}  // namespace vaulder_app

#endif  // APP_BACKUP_ARCHIVE_RESOURCES_H
