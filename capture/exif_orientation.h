// The EXIF orientation (tag 0x0112) of a JPEG file read from its bytes, for
// decoders that do not report it (GDI+ on Wine gives no JPEG properties).
#ifndef CAPTURE_EXIF_ORIENTATION_H_
#define CAPTURE_EXIF_ORIENTATION_H_

#include <stddef.h>
#include <stdint.h>

// How much of a file's head holds its EXIF block (an APP1 segment is at
// most 64 KB, after at most a few other small segments).
const size_t kExifSearchBytes = 256 * 1024;

// 1 to 8 from the first IFD of the "Exif" APP1 segment; 0 when the data is
// not a JPEG, has no such segment or tag, or is malformed.
int ReadJpegExifOrientation(const uint8_t* data, size_t size);

#endif  // CAPTURE_EXIF_ORIENTATION_H_
