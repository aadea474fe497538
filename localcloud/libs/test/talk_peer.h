// Another chat user for the tests: a copy of the stand-in library signed in
// to a lesson, sending texts, receipts and recalls and collecting what it
// receives in its inbox.
#pragma once

#include <string>

#include <json/json.h>

#include "localcloud/libs/test/standin_harness.h"

namespace localcloud {
namespace testing {

class TalkPeer : public Standin {
 public:
  explicit TalkPeer(const std::string& name) : Standin(name), name_(name) {}
  // Loads the copy, registers the receivers and signs |user| of |lesson| in
  // (as another kind of device with a |client_type| other than 0).
  bool Start(const std::string& user, const std::string& lesson, int client_type = 0);
  // Sends a text (with the given time, when not 0, and the keys of |extra|,
  // such as message settings) and waits for its acknowledgement; the
  // message as sent.
  Json::Value SendText(int to_type, const std::string& to, const std::string& body, int64_t time = 0,
                       const Json::Value& extra = Json::Value());
  // Sends a message of any kind: |msg| holds its type, body and attach and,
  // for an attachment to upload first, "local_res_path". Waits for the
  // acknowledgement; the message as sent.
  Json::Value SendMessage(int to_type, const std::string& to, Json::Value msg);
  // The result codes of a recall (with its notice text) and of a receipt.
  int Recall(const Json::Value& msg, const char* notify = "recall");
  int SendReceipt(const Json::Value& msg);
  // The content of the next message received after |mark|, or null.
  Json::Value Received(size_t mark);

  Inbox inbox;

 private:
  int ResultAfter(size_t mark);

  std::string name_;
};

}  // namespace testing
}  // namespace localcloud
