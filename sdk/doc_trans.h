// The document-transcoding module of vel.dll: the service turns uploaded
// documents into page images and reports every state change; one document,
// the list of the user's documents, deletion and page image URLs. Results
// reach the caller on the UI thread (thread 0).
#ifndef SDK_DOC_TRANS_H_
#define SDK_DOC_TRANS_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include <json/json.h>

namespace vel {

// One set of page images of a document.
struct DocTransPicInfo {
  int32_t quality = 0;  // "quality"
  int32_t width = 0;    // "width"
  int32_t height = 0;   // "height"
  int64_t size = 0;     // "size"
};

struct DocTransInfo {
  std::string id;                // "id"
  std::string name;              // "name"
  int32_t source_type = 1;       // "source_type": 1 ppt, 2 pptx, 3 pdf
  int64_t size = 0;              // "size"
  int32_t pic_type = 10;         // "pic_type": 10 jpg, 11 png
  int32_t state = 1;             // "state": 1, 2 in progress; 3, 5 failed; 4 transcoded
  std::string url_prefix;        // "url_prefix" of the page images
  int32_t page_num = 0;          // "page_num"
  std::string ext;               // "ext"
  std::list<DocTransPicInfo> pic_info;  // "pic_info"
  std::string file_path;         // "file_path": the local file
  int32_t upload_status = 0;     // "upload_status"
};

// Reads a document object; a text that is not an object leaves the record
// as it is and gives false. "file_path", "upload_status" and "pic_info" are
// read only when present.
bool ParseDocTransInfo(const std::string& text, DocTransInfo& info);
// Reads {"count", "infos"}; "count" is the service's total, not the number
// of entries read. A text that is not an object gives 0 and no entries.
bool ParseDocTransInfoList(const std::string& text, int32_t& count,
                           std::list<DocTransInfo>& infos);

class DocTrans {
 public:
  typedef std::function<void(int32_t code, const DocTransInfo& info)> DocInfoCallback;
  typedef std::function<void(int32_t code, int32_t count, const std::list<DocTransInfo>& infos)>
      DocInfosCallback;

  // Every state change of every conversion.
  static void RegNotifyCb(const DocInfoCallback& callback);
  static void GetInfo(const std::string& id, const std::string& json_extension,
                      const DocInfoCallback& callback);
  // Up to 30 documents after |id|.
  static void GetInfoList(const std::string& id, const std::string& json_extension,
                          const DocInfosCallback& callback);
  static void DelInfo(const std::string& id, const std::string& json_extension,
                      const DocInfoCallback& callback);
  // The URL of one page image at quality 1; empty when the SDK gives none.
  static std::string GetPageUrl(const std::string& url_prefix, int32_t pic_type, int32_t page);
};

}  // namespace vel

#endif  // SDK_DOC_TRANS_H_
