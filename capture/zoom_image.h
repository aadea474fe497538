// Picture files prepared for sending and for display: scaling into a new
// file, MIME types, message thumbnails and the EXIF orientation. Everything
// runs on GDI+, which the application starts before any of this is used.
#ifndef CAPTURE_ZOOM_IMAGE_H_
#define CAPTURE_ZOOM_IMAGE_H_

#include <windows.h>
#include <gdiplus.h>

#include <string>

namespace vel_comp {

// The class id of the installed GDI+ encoder whose MIME type equals `mime`
// exactly; false when there is none.
bool GetImageEncoderClsid(const std::wstring& mime, CLSID* clsid);

}  // namespace vel_comp

// Scales one picture file into another. Set the fields, then call Zoom:
//
//   ZoomImage zoom;
//   zoom.zoom_type_ = ZoomImage::kZoomFitMax;
//   zoom.area_flag_ = true;
//   zoom.output_path_ = target;
//   zoom.Zoom(source, L"image/jpeg");
class ZoomImage {
 public:
  enum ZoomType {
    kZoomFixedSize = 0,  // to target_width_ x target_height_
    kZoomScale = 1,      // by scale_
    kZoomFitMax = 2,     // inside max_width_ x max_height_ (by area with area_flag_)
    kZoomNone = 3,       // never; Zoom fails
  };

  // The message thumbnail box, and the size given to a picture whose own
  // size cannot be read.
  static const int kThumbnailWidth = 270;
  static const int kThumbnailHeight = 180;
  static const int kUnknownThumbnailHeight = 166;

  ZoomImage();

  // Scales the picture at `source` (upright, by its EXIF orientation) into
  // output_path_ encoded as `mime`. True only when a file was written: a
  // GIF, a picture that needs no zooming, or zoom type 3 write nothing.
  bool Zoom(const std::wstring& source, const std::wstring& mime);
  // Re-encodes the picture at `source`, unscaled and as stored, into
  // output_path_ as `mime`. True only when a file was written.
  bool ConvertFormat(const std::wstring& source, const std::wstring& mime);

  bool NeedZoom(int width, int height) const;
  // Writes target_width_ and target_height_ for zoom types 1 and 2.
  void CalcZoomSize(int width, int height);

  // Encodes `image` to `path` with the encoder of `mime` at `quality`.
  static bool SaveImage(int quality, const std::wstring& mime, Gdiplus::Image* image,
                        const std::wstring& path);
  // "image/gif", "image/jpeg", "image/png" or "image/bmp"; empty for any
  // other file.
  static std::wstring GetMimeType(const std::wstring& path);
  static std::wstring GetMimeTypeByFormat(const GUID& raw_format);
  // The GDI+ RotateFlipType that shows `image` upright (0 without an EXIF
  // orientation).
  static int GetRotateFlipType(Gdiplus::Image* image);
  // The same for a picture loaded from `path`, reading a JPEG's EXIF block
  // from the file when the decoder reports no orientation.
  static int GetRotateFlipTypeOfFile(Gdiplus::Image* image, const std::wstring& path);
  // The RotateFlipType of an EXIF orientation value (0 for none or unknown).
  static int OrientationToRotateFlip(int orientation);
  // The display size of a message thumbnail (fits 270 x 180); true when it
  // differs from the picture's own size.
  static bool CalcThumbnailSize(const std::wstring& path, int& width, int& height);
  // The same for a picture of `picture_width` x `picture_height`.
  static bool FitThumbnailSize(int picture_width, int picture_height, int& width, int& height);
  // What the first bytes of the file at `path` declare, nothing decoded: its
  // MIME type (as GetMimeType names them) and its size upright (a JPEG's
  // EXIF orientation applied). False for a missing file, another type, an
  // empty size, or more pixels than a decoder is given.
  static bool ReadPictureHeader(const std::wstring& path, std::wstring* mime, int* width, int* height);
  // Writes a 270 x 180 JPEG thumbnail (stretched) of `source`; false when
  // the picture could not be read or the thumbnail written.
  static bool MakeThumbnail(const std::wstring& source, const std::wstring& thumbnail);

  int zoom_type_;
  bool area_flag_;
  int max_width_;
  int max_height_;
  int target_width_;
  int target_height_;
  float scale_;
  std::wstring output_path_;
};

#endif  // CAPTURE_ZOOM_IMAGE_H_
