/*
 * Binds the talk functions of vel.dll to std::function callbacks. A public call passes JSON text
 * through CallVelFunction, often with a file-local __cdecl function and a user_data pointer; the
 * SDK calls that function back, which parses the text and posts the result to the UI thread.
 * Registered callbacks live in the slots, recall results use a one-shot copy, and progress
 * closures belong to SendProgressRegistry. Messages received singly go through ReceivedQueue,
 * which groups them. Call RegAckCb before sending with a progress closure, since the
 * acknowledgement is what frees it.
 */
#include "sdk/talk.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "base/synchronization/lock.h"
#include "sdk/callback_holder.h"
#include "sdk/json_util.h"
#include "sdk/sdk_instance.h"

namespace vel {

namespace {

// Message types the builders and readers deal with.
enum : int32_t {
  // These numbers go out as "msg_type" and are compared with IMMessage::type in ReadAttach, so a
  // builder and its reader must share the same constant.
  kMsgTypeText = 0,
  kMsgTypeImage = 1,
  kMsgTypeAudio = 2,
  kMsgTypeLocation = 4,
  kMsgTypeFile = 6,
};

// C types of the talk functions of vel.dll and of their callbacks.
typedef void(__cdecl* AckCb)(const char* result, const void* user_data);
typedef void(__cdecl* ReceiveCb)(const char* content, const char* json_extension,
                                 const void* user_data);
typedef void(__cdecl* ProgressCb)(int64_t uploaded_size, int64_t total_size,
                                  const char* json_extension, const void* user_data);
typedef void(__cdecl* RecallCb)(int rescode, const char* result, const char* json_extension,
                                const void* user_data);

typedef void(__cdecl* RegAckCbFn)(const char* json_extension, AckCb cb, const void* user_data);
typedef void(__cdecl* SendMsgFn)(const char* json_msg, const char* json_extension,
                                 ProgressCb progress_cb, const void* user_data);
typedef void(__cdecl* StopSendMsgFn)(const char* json_msg, const char* json_extension);
typedef void(__cdecl* RegReceiveCbFn)(const char* json_extension, ReceiveCb cb,
                                      const void* user_data);
typedef char*(__cdecl* CreateRetweetMsgFn)(const char* src_msg_json, const char* client_msg_id,
                                           int retweet_to_session_type,
                                           const char* retweet_to_session_id,
                                           const char* msg_setting, int64_t timetag);
typedef void(__cdecl* RegRecallCbFn)(const char* json_extension, RecallCb cb,
                                     const void* user_data);
typedef void(__cdecl* RecallMsgFn)(const char* json_msg, const char* notify,
                                   const char* json_extension, RecallCb cb,
                                   const void* user_data);

// What Replace returns is given to the SDK as user_data, and the matching On... function finds the
// callback again with PeekCopy. The entry is peeked at, not taken, because these callbacks fire
// many times.
KeptCallbackSlot<Talk::SendMsgAckCallback> g_ack_slot;
KeptCallbackSlot<Talk::ReceiveMsgCallback> g_receive_slot;
KeptCallbackSlot<Talk::ReceiveMsgsCallback> g_receive_msgs_slot;
KeptCallbackSlot<Talk::RecallMsgsCallback> g_recall_notify_slot;

// The progress closures of messages being sent, keyed by client message id.
// The SDK gives no end of progress; a message's transfer ends with its
// acknowledgement, which frees the closure. A progress report checks under
// the lock that its closure is still alive, so a late report after the
// acknowledgement is dropped instead of touching freed memory.
class SendProgressRegistry {
 public:
  // Takes ownership of |progress|. The closure is live from here until Release, or until a later
  // Add under the same message id replaces it.
  void Add(const std::string& client_msg_id, Talk::FileUpPrgCallback* progress) {
    Talk::FileUpPrgCallback* replaced = nullptr;
    {
      vbase::ScopedLock guard(lock_);
      // Entered before the id is checked, so that a message without an id still gets its progress
      // reports.
      live_.insert(progress);
      if (client_msg_id.empty())
        return;  // cannot be matched to an acknowledgement: lives on
      auto found = by_msg_id_.find(client_msg_id);
      // Adding the same pointer again under its own id must not free it, hence the comparison.
      if (found != by_msg_id_.end() && found->second != progress) {
        replaced = found->second;  // an earlier send of the same message
        live_.erase(replaced);
      }
      by_msg_id_[client_msg_id] = progress;
    }
    // Deleting runs the destructors of whatever the closure captured, so it waits until the lock
    // is released. When nothing was replaced this deletes null, which does nothing.
    delete replaced;
  }

  // Posts one report when the closure is alive and not empty.
  void Report(const void* user_data, int64_t uploaded_size, int64_t total_size) {
    // The pointer is only a search key at this point; it must not be dereferenced until live_
    // confirms it.
    auto* progress = static_cast<Talk::FileUpPrgCallback*>(const_cast<void*>(user_data));
    vbase::ScopedLock guard(lock_);
    // The order of the two tests matters: *progress is read only after count() has shown that the
    // closure still exists.
    if (live_.count(progress) == 0 || !*progress)
      return;
    // The lock is still held here, so Release cannot delete the closure while it is being read.
    PostCall(*progress, uploaded_size, total_size);
  }

  // Frees the closure of an acknowledged message. An unknown id is normal and does nothing: the
  // message was sent without progress, or was already acknowledged.
  void Release(const std::string& client_msg_id) {
    Talk::FileUpPrgCallback* progress = nullptr;
    {
      vbase::ScopedLock guard(lock_);
      auto found = by_msg_id_.find(client_msg_id);
      if (found == by_msg_id_.end())
        return;
      progress = found->second;
      // Both entries go before the delete below, so a report that takes the lock afterwards finds
      // the closure dead.
      by_msg_id_.erase(found);
      live_.erase(progress);
    }
    delete progress;
  }

 private:
  // Guards both containers, which must change together.
  vbase::Lock lock_;
  // Each closure in this map is also in live_. The reverse does not hold: closures added without a
  // message id are in live_ alone.
  std::map<std::string, Talk::FileUpPrgCallback*> by_msg_id_;
  std::set<Talk::FileUpPrgCallback*> live_;
};

SendProgressRegistry& SendProgress() {
  static SendProgressRegistry* registry = new SendProgressRegistry;  // outlives late callbacks
  return *registry;
}

// Receives the acknowledgement of a sent message. It first frees the message's progress closure
// and then passes the outcome on, so the closure goes even when there is no callback to call.
void __cdecl OnSendMsgAck(const char* result, const void* user_data) {
  SendMessageArc arc;
  ParseSendMessageArc(CStringToString(result), arc);  // unreadable: delivered at its defaults
  if (!arc.msg_id.empty())
    SendProgress().Release(arc.msg_id);
  const Talk::SendMsgAckCallback* callback = PeekCopy<Talk::SendMsgAckCallback>(user_data);
  if (callback)
    PostCall(*callback, arc);
}

void __cdecl OnSendMsgProgress(int64_t uploaded_size, int64_t total_size,
                               const char* /*json_extension*/, const void* user_data) {
  if (user_data)
    SendProgress().Report(user_data, uploaded_size, total_size);
}

// Messages received one at a time wait here for the UI thread: a busy
// chat delivers many while the UI thread is still at work on the last ones,
// and all that came meanwhile go over in one task rather than one each, in
// the order they came, so that the window lays out and paints once for
// them.
class ReceivedQueue {
 public:
  // Keeps the callback beside its message, so a message that is still waiting when another
  // callback is registered goes to the one it arrived under.
  void Add(const Talk::ReceiveMsgCallback& callback, IMMessage&& message) {
    {
      vbase::ScopedLock guard(lock_);
      waiting_.emplace_back(callback, std::move(message));
      // A queue that is not empty means that a task is pending. With three messages arriving
      // before the UI thread runs, the first makes the size 1 and posts; the second and third see
      // 2 and 3 and return, and one Deliver hands over all three.
      if (waiting_.size() > 1)
        return;  // a task for them is on its way
    }
    // Shared, so that copies of the task refer to one Delivery and its destructor runs once, when
    // the last copy goes. This happens outside the lock because a task discarded at once calls
    // Drop, which takes lock_ itself.
    auto delivery = std::make_shared<Delivery>(this);
    PostToUiThread([delivery] { delivery->Run(); });
  }

 private:
  // The task's part. A task that never runs (no UI thread, or its loop
  // ended first) drops what waits, as a single post drops its message, so
  // that the next message posts a task again.
  class Delivery {
   public:
    explicit Delivery(ReceivedQueue* queue) : queue_(queue) {}
    ~Delivery() {
      if (!ran_)
        queue_->Drop();
    }
    void Run() {
      // Set before delivering. Messages that arrive during Deliver have posted a task of their
      // own, and a Drop from this object's destructor would throw them away.
      ran_ = true;
      queue_->Deliver();
    }

   private:
    ReceivedQueue* queue_;
    bool ran_ = false;
  };

  void Deliver() {
    std::deque<std::pair<Talk::ReceiveMsgCallback, IMMessage>> batch;
    {
      vbase::ScopedLock guard(lock_);
      // The swap empties the queue in one step, so the next Add sees size 1 and posts a new task.
      batch.swap(waiting_);
    }
    // The callbacks run without the lock, so a slow one does not block the SDK's thread in Add.
    for (const auto& received : batch)
      received.first(received.second);
  }

  void Drop() {
    vbase::ScopedLock guard(lock_);
    waiting_.clear();
  }

  vbase::Lock lock_;
  std::deque<std::pair<Talk::ReceiveMsgCallback, IMMessage>> waiting_;
};

ReceivedQueue& Received() {
  static ReceivedQueue* queue = new ReceivedQueue;  // outlives late callbacks
  return *queue;
}

// Receives one message and queues it instead of posting it directly. Without a registered callback
// the text is not even parsed.
void __cdecl OnReceiveMsg(const char* content, const char* /*json_extension*/,
                          const void* user_data) {
  const Talk::ReceiveMsgCallback* callback = PeekCopy<Talk::ReceiveMsgCallback>(user_data);
  if (!callback)
    return;
  IMMessage message;
  ParseReceiveMessageString(CStringToString(content), message);
  Received().Add(*callback, std::move(message));
}

// Receives a batch. It is already grouped, so it goes over in a single post and bypasses
// ReceivedQueue.
void __cdecl OnReceiveMsgs(const char* content, const char* /*json_extension*/,
                           const void* user_data) {
  const Talk::ReceiveMsgsCallback* callback = PeekCopy<Talk::ReceiveMsgsCallback>(user_data);
  if (!callback)
    return;
  std::list<IMMessage> messages;
  Json::Value array;
  // Text that is not a JSON array still reaches the callback, as an empty list.
  if (ParseJsonText(CStringToString(content), array) && array.isArray()) {
    for (const Json::Value& envelope : array) {
      IMMessage message;
      ParseReceiveMessage(envelope, message);
      messages.push_back(message);
    }
  }
  PostCall(*callback, messages);
}

void __cdecl OnRecallNotify(int rescode, const char* result, const char* /*json_extension*/,
                            const void* user_data) {
  const Talk::RecallMsgsCallback* callback = PeekCopy<Talk::RecallMsgsCallback>(user_data);
  if (!callback)
    return;
  std::list<RecallMsgNotify> notifies;
  ParseRecallMsgNotifyList(CStringToString(result), notifies);
  // The SDK's own code goes on: a failed notice must not look like success.
  PostCall(*callback, VELResCode(rescode), notifies);
}

// Receives the outcome of one RecallMsg call. The copy made there is taken out of
// VelPendingCallbacks() here, since a recall has one answer; when there is no copy to take,
// nothing is posted.
void __cdecl OnRecallResult(int rescode, const char* result, const char* /*json_extension*/,
                            const void* user_data) {
  auto copy = TakeOneShotCopy<Talk::RecallMsgsCallback>(VelPendingCallbacks(), user_data);
  if (!copy)
    return;
  std::list<RecallMsgNotify> notifies;
  ParseRecallMsgNotifyList(CStringToString(result), notifies);
  PostCall(copy->function, VELResCode(rescode), notifies);
}

// The keys every outgoing message carries.
Json::Value NewMessageValue(const std::string& receiver_id, VELSessionType session_type,
                            const std::string& client_msg_id, int32_t msg_type) {
  Json::Value value;
  value["to_accid"] = receiver_id;
  value["to_type"] = session_type;
  value["client_msg_id"] = client_msg_id;
  value["msg_type"] = msg_type;
  // The conversation is named after the receiver, so "talk_id" and "to_accid" hold the same id,
  // whatever the session type.
  value["talk_id"] = receiver_id;
  return value;
}

// The last step of each builder: adds the settings at the message's own level, beside the keys
// already in |value|, and returns the text.
std::string FinishMessage(Json::Value& value, const MessageSetting& msg_setting,
                          int64_t timetag) {
  msg_setting.ToJsonValue(value);
  if (timetag > 0)
    value["time"] = static_cast<Json::Int64>(timetag);
  return JsonValueToString(value);
}

// Shared by the image, file and audio builders, which differ only in the message type and the
// attachment text.
std::string CreateAttachMessage(const std::string& receiver_id, VELSessionType session_type,
                                const std::string& client_msg_id, int32_t msg_type,
                                const std::string& attach, const std::string& file_path,
                                const MessageSetting& msg_setting, int64_t timetag) {
  Json::Value value = NewMessageValue(receiver_id, session_type, client_msg_id, msg_type);
  // The attachment is stored as a string holding JSON, not as a nested object; ReadAttach
  // therefore has to parse it a second time.
  value["msg_attach"] = attach;
  value["local_res_path"] = file_path;
  // The resource gets the message's own client id.
  value["res_id"] = client_msg_id;
  return FinishMessage(value, msg_setting, timetag);
}

// The attachment object of a message of |msg_type|; false otherwise.
bool ReadAttach(const IMMessage& msg, int32_t msg_type, Json::Value& attach) {
  // The type is tested before any parsing. The readers fill their record only after this function
  // returns true, which is how a failed read leaves it untouched.
  if (msg.type != msg_type)
    return false;
  return ParseJsonText(msg.attach, attach) && attach.isObject();
}

// Reads the keys that image, file and audio attachments have in common; the image and audio
// readers then add their own.
void ReadFileKeys(const Json::Value& attach, FileAttach& file) {
  file.display_name = JsonAsString(JsonMember(attach, "name"));
  file.file_extension = JsonAsString(JsonMember(attach, "ext"));
  file.md5 = JsonAsString(JsonMember(attach, "md5"));
  file.size = static_cast<int64_t>(JsonAsUInt64(JsonMember(attach, "size")));
  file.url = JsonAsString(JsonMember(attach, "url"));
}

// Tests the type first because asDouble fails on a JSON string or object. A latitude of 30 gives
// 30.0, while the text "30" gives 0.
double JsonAsDouble(const Json::Value& value) {
  return value.isNumeric() ? value.asDouble() : 0;
}

}  // namespace

void Talk::RegAckCb(const SendMsgAckCallback& callback, const std::string& json_extension) {
  CallVelFunction<RegAckCbFn>("vel_talk_reg_ack_cb", json_extension.c_str(), &OnSendMsgAck,
                              g_ack_slot.Replace(callback));
}

// Owns |progress| from the moment of the call: it is either deleted here or handed to the
// registry.
void Talk::SendMsg(const std::string& json_msg, const std::string& json_extension,
                   FileUpPrgCallback* progress) {
  SDKInstance* instance = VelSdkInstance();
  if (progress && !(instance && instance->GetFunction("vel_talk_send_msg"))) {
    delete progress;  // no transfer starts, so none will end
    progress = nullptr;
  }
  if (progress) {
    IMMessage message;
    // The id is read back out of the JSON because the acknowledgement names the message by it, and
    // Release looks the closure up under that name.
    ParseMessageString(json_msg, message);
    // Registered before the SDK is called, since a report or the acknowledgement may arrive before
    // that call returns. A report for an unregistered closure would be dropped.
    SendProgress().Add(message.client_msg_id, progress);
  }
  // The SDK takes no extension here unless the caller has one.
  const char* extension = json_extension.empty() ? nullptr : json_extension.c_str();
  // The closure's address doubles as user_data, which Report checks against live_. Without a
  // closure both the progress function and user_data are null.
  CallVelFunction<SendMsgFn>("vel_talk_send_msg", json_msg.c_str(), extension,
                             progress ? &OnSendMsgProgress : nullptr,
                             static_cast<const void*>(progress));
}

// Asks the SDK to stop, naming the message by id and type only. True means that the id was not
// empty, not that an upload was stopped. A progress closure stays registered until the
// acknowledgement.
bool Talk::StopSendMsg(const std::string& client_msg_id, int msg_type,
                       const std::string& json_extension) {
  if (client_msg_id.empty())
    return false;
  Json::Value value;
  value["client_msg_id"] = client_msg_id;
  value["msg_type"] = msg_type;
  const std::string json_msg = JsonValueToString(value);
  CallVelFunction<StopSendMsgFn>("vel_talk_stop_send_msg", json_msg.c_str(),
                                 json_extension.c_str());
  return true;
}

void Talk::RegReceiveCb(const ReceiveMsgCallback& callback, const std::string& json_extension) {
  CallVelFunction<RegReceiveCbFn>("vel_talk_reg_receive_cb", json_extension.c_str(),
                                  &OnReceiveMsg, g_receive_slot.Replace(callback));
}

// Uses a slot of its own, so registering for batches does not replace the callback set by
// RegReceiveCb.
void Talk::RegReceiveMsgsCb(const ReceiveMsgsCallback& callback,
                            const std::string& json_extension) {
  CallVelFunction<RegReceiveCbFn>("vel_talk_reg_receive_msgs_cb", json_extension.c_str(),
                                  &OnReceiveMsgs, g_receive_msgs_slot.Replace(callback));
}

// Unlike the builders below, this one has the SDK compose the message, and the result comes back
// directly rather than through a callback.
std::string Talk::CreateRetweetMsg(const std::string& src_msg_json,
                                   const std::string& client_msg_id,
                                   VELSessionType retweet_to_session_type,
                                   const std::string& retweet_to_session_id,
                                   const MessageSetting& msg_setting, int64_t timetag) {
  // Starts as an object, so that settings with nothing to write still give an empty object and not
  // JSON null.
  Json::Value setting(Json::objectValue);
  msg_setting.ToJsonValue(setting);
  const std::string setting_json = JsonValueToString(setting);
  const char* result = CallVelFunction<CreateRetweetMsgFn>(
      "vel_talk_create_retweet_msg", src_msg_json.c_str(), client_msg_id.c_str(),
      static_cast<int>(retweet_to_session_type), retweet_to_session_id.c_str(),
      setting_json.c_str(), timetag);
  return TakeSdkText(result);
}

void Talk::RegRecallMsgCb(const RecallMsgsCallback& callback, const std::string& json_extension) {
  CallVelFunction<RegRecallCbFn>("vel_talk_reg_recall_msg_cb", json_extension.c_str(),
                                 &OnRecallNotify, g_recall_notify_slot.Replace(callback));
}

void Talk::RecallMsg(const IMMessage& msg, const std::string& notify,
                     const RecallMsgsCallback& callback, const std::string& json_extension) {
  const std::string json_msg = msg.ToJsonString(false);
  // The copy must exist before the SDK is called, because its address is the user_data by which
  // OnRecallResult finds it.
  const void* user_data = MakeOneShotCopy(VelPendingCallbacks(), callback);
  CallVelFunction<RecallMsgFn>("vel_talk_recall_msg", json_msg.c_str(), notify.c_str(),
                               json_extension.c_str(), &OnRecallResult, user_data);
}

std::string Talk::CreateTextMessage(const std::string& receiver_id, VELSessionType session_type,
                                    const std::string& client_msg_id, const std::string& content,
                                    const MessageSetting& msg_setting, int64_t timetag) {
  Json::Value value = NewMessageValue(receiver_id, session_type, client_msg_id, kMsgTypeText);
  value["msg_body"] = content;
  return FinishMessage(value, msg_setting, timetag);
}

std::string Talk::CreateImageMessage(const std::string& receiver_id, VELSessionType session_type,
                                     const std::string& client_msg_id, const ImageAttach& image,
                                     const std::string& file_path,
                                     const MessageSetting& msg_setting, int64_t timetag) {
  return CreateAttachMessage(receiver_id, session_type, client_msg_id, kMsgTypeImage,
                             image.ToJsonString(), file_path, msg_setting, timetag);
}

std::string Talk::CreateFileMessage(const std::string& receiver_id, VELSessionType session_type,
                                    const std::string& client_msg_id, const FileAttach& file,
                                    const std::string& file_path,
                                    const MessageSetting& msg_setting, int64_t timetag) {
  return CreateAttachMessage(receiver_id, session_type, client_msg_id, kMsgTypeFile,
                             file.ToJsonString(), file_path, msg_setting, timetag);
}

std::string Talk::CreateAudioMessage(const std::string& receiver_id, VELSessionType session_type,
                                     const std::string& client_msg_id, const AudioAttach& audio,
                                     const std::string& file_path,
                                     const MessageSetting& msg_setting, int64_t timetag) {
  return CreateAttachMessage(receiver_id, session_type, client_msg_id, kMsgTypeAudio,
                             audio.ToJsonString(), file_path, msg_setting, timetag);
}

bool Talk::ParseImageMessageAttach(const IMMessage& msg, ImageAttach& image) {
  Json::Value attach;
  if (!ReadAttach(msg, kMsgTypeImage, attach))
    return false;
  ReadFileKeys(attach, image);
  // Read as unsigned and then stored as int32_t. An attachment with "w" 640 and "h" 480 gives
  // width 640 and height 480.
  image.height = static_cast<int32_t>(JsonAsUInt32(JsonMember(attach, "h")));
  image.width = static_cast<int32_t>(JsonAsUInt32(JsonMember(attach, "w")));
  return true;
}

bool Talk::ParseFileMessageAttach(const IMMessage& msg, FileAttach& file) {
  Json::Value attach;
  if (!ReadAttach(msg, kMsgTypeFile, attach))
    return false;
  ReadFileKeys(attach, file);
  return true;
}

bool Talk::ParseAudioMessageAttach(const IMMessage& msg, AudioAttach& audio) {
  Json::Value attach;
  if (!ReadAttach(msg, kMsgTypeAudio, attach))
    return false;
  ReadFileKeys(attach, audio);
  audio.duration = static_cast<int32_t>(JsonAsUInt32(JsonMember(attach, "dur")));
  return true;
}

// A location has no file behind it, so the common file keys are not read; the coordinates go
// through JsonAsDouble, which gives 0 for a value that is not a number.
bool Talk::ParseLocationMessageAttach(const IMMessage& msg, LocationAttach& location) {
  Json::Value attach;
  if (!ReadAttach(msg, kMsgTypeLocation, attach))
    return false;
  location.title = JsonAsString(JsonMember(attach, "title"));
  location.latitude = JsonAsDouble(JsonMember(attach, "lat"));
  location.longitude = JsonAsDouble(JsonMember(attach, "lng"));
  return true;
}

}  // namespace vel
