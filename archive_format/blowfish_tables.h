// The initial Blowfish subkeys and boxes (the hexadecimal digits of pi).
#ifndef ARCHIVE_FORMAT_BLOWFISH_TABLES_H
#define ARCHIVE_FORMAT_BLOWFISH_TABLES_H

#include <cstdint>

namespace vaulder::archive {

extern const uint32_t kBlowfishInitialSubkeys[18];
// The four boxes one after the other, 256 words each.
extern const uint32_t kBlowfishInitialBoxes[1024];

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_BLOWFISH_TABLES_H
