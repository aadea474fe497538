// The talk module of vel.dll: sending one-to-one and team messages, their
// acknowledgement, receiving messages singly and in batches, forwarding,
// recalling, and the builders and attachment readers of messages. Every
// callback reaches the caller on the UI thread (thread 0).
#ifndef SDK_TALK_H_
#define SDK_TALK_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "sdk/msg_records.h"
#include "sdk/sdk_defines.h"
#include "sdk/talk_records.h"

namespace vel {

class Talk {
 public:
  typedef std::function<void(const SendMessageArc& arc)> SendMsgAckCallback;
  typedef std::function<void(int64_t uploaded_size, int64_t total_size)> FileUpPrgCallback;
  typedef std::function<void(const IMMessage& message)> ReceiveMsgCallback;
  typedef std::function<void(const std::list<IMMessage>& messages)> ReceiveMsgsCallback;
  typedef std::function<void(VELResCode code, const std::list<RecallMsgNotify>& notifies)>
      RecallMsgsCallback;

  // The acknowledgement of every sent message.
  static void RegAckCb(const SendMsgAckCallback& callback, const std::string& json_extension = "");
  // Sends a message built by the Create*Message functions or written by
  // IMMessage::ToJsonString. The outcome arrives through the acknowledgement.
  // |progress| is a heap closure that the binding takes over (or null); it is
  // freed when the message's acknowledgement arrives.
  static void SendMsg(const std::string& json_msg, const std::string& json_extension = "",
                      FileUpPrgCallback* progress = nullptr);
  // Stops uploading the file of a message being sent; false, calling
  // nothing, when the id is empty.
  static bool StopSendMsg(const std::string& client_msg_id, int msg_type,
                          const std::string& json_extension = "");
  static void RegReceiveCb(const ReceiveMsgCallback& callback,
                           const std::string& json_extension = "");
  static void RegReceiveMsgsCb(const ReceiveMsgsCallback& callback,
                               const std::string& json_extension = "");
  // A copy of a message for another receiver, as JSON ready to send; empty
  // when the SDK gives nothing.
  static std::string CreateRetweetMsg(const std::string& src_msg_json,
                                      const std::string& client_msg_id,
                                      VELSessionType retweet_to_session_type,
                                      const std::string& retweet_to_session_id,
                                      const MessageSetting& msg_setting, int64_t timetag);
  // Recall notices of other clients.
  static void RegRecallMsgCb(const RecallMsgsCallback& callback,
                             const std::string& json_extension = "");
  static void RecallMsg(const IMMessage& msg, const std::string& notify,
                        const RecallMsgsCallback& callback, const std::string& json_extension = "");

  // Message builders; "time" is written only for a positive time tag.
  static std::string CreateTextMessage(const std::string& receiver_id,
                                       VELSessionType session_type,
                                       const std::string& client_msg_id,
                                       const std::string& content,
                                       const MessageSetting& msg_setting, int64_t timetag = 0);
  static std::string CreateImageMessage(const std::string& receiver_id,
                                        VELSessionType session_type,
                                        const std::string& client_msg_id,
                                        const ImageAttach& image, const std::string& file_path,
                                        const MessageSetting& msg_setting, int64_t timetag = 0);
  static std::string CreateFileMessage(const std::string& receiver_id,
                                       VELSessionType session_type,
                                       const std::string& client_msg_id, const FileAttach& file,
                                       const std::string& file_path,
                                       const MessageSetting& msg_setting, int64_t timetag = 0);
  static std::string CreateAudioMessage(const std::string& receiver_id,
                                        VELSessionType session_type,
                                        const std::string& client_msg_id,
                                        const AudioAttach& audio, const std::string& file_path,
                                        const MessageSetting& msg_setting, int64_t timetag = 0);

  // Attachment readers: false, leaving the record untouched, when the
  // message is of another type or its attachment is not a JSON object.
  static bool ParseImageMessageAttach(const IMMessage& msg, ImageAttach& image);
  static bool ParseFileMessageAttach(const IMMessage& msg, FileAttach& file);
  static bool ParseAudioMessageAttach(const IMMessage& msg, AudioAttach& audio);
  static bool ParseLocationMessageAttach(const IMMessage& msg, LocationAttach& location);
};

}  // namespace vel

#endif  // SDK_TALK_H_
