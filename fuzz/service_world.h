// The local service without its network: a store in memory, the default
// seed, the hub and the web API, with a clock the fuzz input can move and
// data folders that are removed again. Rebuilt from scratch every few
// thousand inputs so that what inputs store cannot grow without end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "localcloud/protocol/frame.h"
#include "localcloud/service/file_store.h"
#include "localcloud/service/hub.h"
#include "localcloud/service/store.h"
#include "localcloud/service/web_api.h"

namespace velfuzz {

// A link as the hub sees it. Every frame the service sends must decode as a
// whole frame: a receiver must never get something that breaks its link.
//
// Like a real link, one that stops reading is closed once more than its
// budget of bytes waits for it; the hub hears of a close after the frame
// that caused it, as from the link server.
class RecordingPeer : public localcloud::Peer {
 public:
  void Send(std::shared_ptr<const std::string> frame) override;
  void Close() override { closed = true; }
  int64_t PictureWaitMs() const override { return picture_wait_ms; }

  size_t budget = SIZE_MAX;  // bytes it still takes before it is closed
  int64_t picture_wait_ms = 0;  // how far behind its pictures are, as a link would say
  bool closed = false;       // Close was called or the budget ran out
  bool dropped = false;      // the hub has been told of the close

  size_t frames = 0;
  Json::Value last;  // the last frame's JSON
  // Members of every frame received, and of the objects in them, by name,
  // with the number of the frame (counted over all links): lets a later
  // request name an id the service chose ("$upload_id").
  std::map<std::string, std::pair<uint64_t, Json::Value>> seen;
};

class ServiceWorld {
 public:
  ServiceWorld();
  ~ServiceWorld();

  // Each input is a new session a second after the last one (so that rate
  // limits refill). The world starts again from the seed after a few
  // thousand inputs, or once the clock nears the end of the tokens' life.
  void BeginInput();

  localcloud::Hub* hub() { return hub_.get(); }
  localcloud::WebApi* api() { return api_.get(); }
  localcloud::Store* store() { return store_.get(); }
  const std::string& app_key() const { return app_key_; }
  int64_t now_ms() const { return now_ms_; }
  void Advance(int64_t ms) { now_ms_ += ms; }

  // A lesson token of a seeded account (its password sign-in runs once per build).
  std::string TokenOf(const std::string& accid);

 private:
  void Build();
  void TearDown();

  std::string dir_;
  std::unique_ptr<localcloud::Store> store_;
  std::unique_ptr<localcloud::FileStore> files_;
  std::unique_ptr<localcloud::Hub> hub_;
  std::unique_ptr<localcloud::WebApi> api_;
  std::string app_key_;
  int64_t now_ms_ = 0;
  int inputs_ = 0;
  std::map<std::string, std::string> tokens_;
};

}  // namespace velfuzz
