// How the page images of a transcoded document are named. A page image is
// a file of the service's file store whose id is the md5 of its page key,
// so the library turns a document's URL prefix, picture type, quality and
// page into the page's URL without asking the service.
//
//   url prefix: "<http>/vos/doc/<document id>"
//   page URL:   "<http>/vos/<md5 of the page key>/<quality>-<page><ext>"
#pragma once

#include <string>

namespace localcloud::protocol {

constexpr int kPicTypeJpeg = 10;
constexpr int kPicTypePng = 11;
constexpr const char* kDocUrlMarker = "/vos/doc/";

// ".jpg", ".png", or "" for a picture type without page files.
inline std::string DocPageExtension(int pic_type) {
  return pic_type == kPicTypeJpeg ? ".jpg" : pic_type == kPicTypePng ? ".png" : "";
}

inline std::string DocPageName(int quality, int page, int pic_type) {
  return std::to_string(quality) + "-" + std::to_string(page) + DocPageExtension(pic_type);
}

// The text whose md5 is the page image's file id.
inline std::string DocPageKey(const std::string& doc_id, int quality, int page, int pic_type) {
  return "velcloud-doc-page/" + doc_id + "/" + DocPageName(quality, page, pic_type);
}

}  // namespace localcloud::protocol
