// The compression exports. The library compresses nothing: the five exports share one
// body that reads no argument and succeeds, so hosts that call them keep working.
#include "quillon.h"

extern "C" {

QN_API int32_t QN_Compress_Init(...) { return QN_OK; }
QN_API int32_t QN_Compress_Update(...) { return QN_OK; }
QN_API int32_t QN_Compress_Finalize(...) { return QN_OK; }
QN_API int32_t QN_Decompress_Init(...) { return QN_OK; }
QN_API int32_t QN_Decompress_Update(...) { return QN_OK; }

}  // extern "C"
