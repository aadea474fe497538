/*
 * Wraps the document conversion functions of vel.dll. Queries store a one-shot callback copy, and
 * the handler that receives the answer takes it, parses the JSON and posts the result; the
 * notification keeps its callback in a slot for repeated use. Both the single and the list reader
 * fill their records through ParseDocTransInfoValue. GetPageUrl stands apart: it returns its text
 * directly, without a callback.
 */
#include "sdk/doc_trans.h"

#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// Sent as the count of every GetInfoList call; callers cannot choose another. The quality below is
// fixed for GetPageUrl in the same way.
const int32_t kListPageSize = 30;
const int32_t kPageQuality = 1;

typedef void(__cdecl* DocResultCb)(int32_t code, const char* json_result,
                                   const void* user_data);
typedef void(__cdecl* RegNotifyCbFn)(const char* json_extension, DocResultCb cb,
                                     const void* user_data);
// Also the type of the delete export, which takes the same parameters.
typedef void(__cdecl* GetInfoFn)(const char* id, const char* json_extension, DocResultCb cb,
                                 const void* user_data);
typedef void(__cdecl* GetInfoListFn)(const char* id, int32_t count, const char* json_extension,
                                     DocResultCb cb, const void* user_data);
typedef char*(__cdecl* GetPageUrlFn)(const char* url_prefix, int32_t pic_type,
                                     int32_t quality, int32_t page);

KeptCallbackSlot<DocTrans::DocInfoCallback> g_notify_slot;

// Plain fields are overwritten but pictures are appended, so the record passed in should be a
// fresh one.
void ParseDocTransInfoValue(const Json::Value& value, DocTransInfo& info) {
  info.id = JsonAsString(JsonMember(value, "id"));
  info.name = JsonAsString(JsonMember(value, "name"));
  info.source_type = JsonAsInt32(JsonMember(value, "source_type"));
  info.size = JsonAsInt64(JsonMember(value, "size"));
  info.pic_type = JsonAsInt32(JsonMember(value, "pic_type"));
  info.state = JsonAsInt32(JsonMember(value, "state"));
  info.url_prefix = JsonAsString(JsonMember(value, "url_prefix"));
  info.page_num = JsonAsInt32(JsonMember(value, "page_num"));
  info.ext = JsonAsString(JsonMember(value, "ext"));
  // These members are optional: the record keeps its own value when the key is absent, instead of
  // being overwritten with a converted empty one.
  if (JsonHas(value, "file_path"))
    info.file_path = JsonAsString(value["file_path"]);
  if (JsonHas(value, "upload_status"))
    info.upload_status = JsonAsInt32(value["upload_status"]);
  if (JsonHas(value, "pic_info")) {
    const Json::Value& pictures = value["pic_info"];
    // The array test in the loop condition matters because JsonCpp also reports a size for
    // objects, yet indexing an object by number is an error. With anything but an array the loop
    // runs zero times.
    for (Json::ArrayIndex i = 0; pictures.isArray() && i < pictures.size(); ++i) {
      DocTransPicInfo picture;
      picture.quality = JsonAsInt32(JsonMember(pictures[i], "quality"));
      picture.width = JsonAsInt32(JsonMember(pictures[i], "width"));
      picture.height = JsonAsInt32(JsonMember(pictures[i], "height"));
      picture.size = JsonAsInt64(JsonMember(pictures[i], "size"));
      info.pic_info.push_back(picture);
    }
  }
}

void __cdecl OnDocNotify(int32_t code, const char* json_result, const void* user_data) {
  auto* callback = PeekCopy<DocTrans::DocInfoCallback>(user_data);
  if (!callback)
    return;
  DocTransInfo info;
  // A text that cannot be read still leads to a call, with the SDK's code and an untouched record,
  // so the code has to be judged first.
  ParseDocTransInfo(CStringToString(json_result), info);
  PostCall(*callback, code, info);
}

// Answers both GetInfo and DelInfo, which store the same callback type.
void __cdecl OnDocResult(int32_t code, const char* json_result, const void* user_data) {
  auto copy = TakeOneShotCopy<DocTrans::DocInfoCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  DocTransInfo info;
  ParseDocTransInfo(CStringToString(json_result), info);
  PostCall(copy->function, code, info);
}

void __cdecl OnDocListResult(int32_t code, const char* json_result, const void* user_data) {
  auto copy = TakeOneShotCopy<DocTrans::DocInfosCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  // The count comes from the JSON and not from the list's length, so the two can differ: a "count"
  // of 45 with two elements in "infos" is delivered as 45 and two records.
  int32_t count = 0;
  std::list<DocTransInfo> infos;
  ParseDocTransInfoList(CStringToString(json_result), count, infos);
  PostCall(copy->function, code, count, infos);
}

}  // namespace

bool ParseDocTransInfo(const std::string& text, DocTransInfo& info) {
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isObject())
    return false;
  ParseDocTransInfoValue(value, info);
  return true;
}

bool ParseDocTransInfoList(const std::string& text, int32_t& count,
                           std::list<DocTransInfo>& infos) {
  // Reset before parsing, so a refused text leaves 0 rather than the caller's old number. The list
  // is not cleared; records are added to its end.
  count = 0;
  Json::Value value;
  if (!ParseJsonText(text, value) || !value.isObject())
    return false;
  count = JsonAsInt32(JsonMember(value, "count"));
  const Json::Value& elements = JsonMember(value, "infos");
  for (Json::ArrayIndex i = 0; elements.isArray() && i < elements.size(); ++i) {
    // A new record for each element, since reusing one would carry the pictures of earlier
    // documents into later ones.
    DocTransInfo info;
    ParseDocTransInfoValue(elements[i], info);
    infos.push_back(info);
  }
  return true;
}

// Offers no extension parameter and sends an empty text in its place.
void DocTrans::RegNotifyCb(const DocInfoCallback& callback) {
  CallVelFunction<RegNotifyCbFn>("vel_doctrans_reg_notify_cb", "", &OnDocNotify,
                                 g_notify_slot.Replace(callback));
}

void DocTrans::GetInfo(const std::string& id, const std::string& json_extension,
                       const DocInfoCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<GetInfoFn>("vel_doctrans_get_info", id.c_str(), json_extension.c_str(),
                             &OnDocResult, user_data);
}

void DocTrans::GetInfoList(const std::string& id, const std::string& json_extension,
                           const DocInfosCallback& callback) {
  // The stored type is DocInfosCallback, so this must be paired with OnDocListResult; OnDocResult
  // would take the pointer for a different function type.
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<GetInfoListFn>("vel_doctrans_get_info_list", id.c_str(), kListPageSize,
                                 json_extension.c_str(), &OnDocListResult, user_data);
}

void DocTrans::DelInfo(const std::string& id, const std::string& json_extension,
                       const DocInfoCallback& callback) {
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<GetInfoFn>("vel_doctrans_del_info", id.c_str(), json_extension.c_str(),
                             &OnDocResult, user_data);
}

std::string DocTrans::GetPageUrl(const std::string& url_prefix, int32_t pic_type, int32_t page) {
  // The returned text belongs to the library. TakeSdkText turns it into a std::string, so callers
  // never hold the raw pointer.
  const char* url = CallVelFunction<GetPageUrlFn>("vel_doctrans_get_page_url", url_prefix.c_str(),
                                                  pic_type, kPageQuality, page);
  return TakeSdkText(url);
}

}  // namespace vel
