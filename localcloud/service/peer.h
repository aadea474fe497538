// One connection of a stand-in library to the service, as the hub sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace localcloud {

// What a connection has become after its first successful request: the link
// of a signed-in client (vel.dll) or the link of one chat-room member
// (vel_chatroom.dll keeps one link per entered room).
struct PeerSession {
  enum class Kind { kNew, kClient, kRoomMember };
  Kind kind = Kind::kNew;
  std::string accid;
  int client_type = 0;
  int64_t room_id = 0;
  std::string token_hash;  // a client link's: the token it signed in with ends at its logout
};

// What a frame carries, for the order a link writes its frames in: sound
// before everything, pictures after everything (see OutgoingQueue).
enum class MediaKind { kNone, kSound, kPicture };

class Peer {
 public:
  virtual ~Peer() = default;
  // Queues an encoded frame; frames keep their order.
  virtual void Send(std::shared_ptr<const std::string> frame) = 0;
  // Closes the connection once the queued frames are written. The hub is
  // told through Hub::OnClosed like for any other close, and never from
  // within Send or Close: it may be walking its lists of links just then.
  virtual void Close() = 0;
  // Queues a sound packet or a picture: sound overtakes what waits and is
  // dropped when it has waited too long; pictures wait behind the rest.
  virtual void SendMedia(std::shared_ptr<const std::string> frame, MediaKind kind) {
    (void)kind;
    Send(std::move(frame));
  }
  // How long the oldest picture queued on this link has waited, in
  // milliseconds: lets the relay skip a receiver that does not keep up.
  virtual int64_t PictureWaitMs() const { return 0; }
  // The far end's address, for throttling sign-in attempts.
  virtual std::string Address() const { return ""; }

  PeerSession session;
};

}  // namespace localcloud
