// One link from a stand-in library to the service: a TLS connection (plain
// TCP only to loopback, when server_conf.txt allows it, server_trust.h),
// directly or through the proxy the library was given (proxy_tunnel.h),
// carrying the framed JSON protocol. A reader thread of its own
// delivers replies and pushed events; that thread is the "library's thread"
// on which the libraries call their users back.
#pragma once

#include <winsock2.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <json/value.h>

#include "localcloud/libs/common/proxy_handshake.h"
#include "localcloud/libs/common/tls_channel.h"

namespace localcloud {

class LinkClient : public std::enable_shared_from_this<LinkClient> {
 public:
  using ReplyHandler = std::function<void(const Json::Value& reply)>;
  // For replies that may carry binary data (empty when they carry none).
  using DataReplyHandler = std::function<void(const Json::Value& reply, const std::string& data)>;
  using EventHandler = std::function<void(const Json::Value& event)>;
  // For events that may carry binary data (empty when they carry none).
  using DataEventHandler = std::function<void(const Json::Value& event, const std::string& data)>;
  // Called once when the link ends without Close() having been asked for.
  using DropHandler = std::function<void()>;

  static std::shared_ptr<LinkClient> Create(EventHandler on_event, DropHandler on_drop);
  static std::shared_ptr<LinkClient> Create(DataEventHandler on_event, DropHandler on_drop);
  ~LinkClient();

  // Blocking connect to "host:port" (through |proxy| unless its type is
  // none) with the TLS handshake, each step within |timeout_ms|; starts
  // the reader thread. On failure, error() says why.
  bool Connect(const std::string& address, int timeout_ms, const ProxySetting& proxy = ProxySetting());
  std::string error() const;
  // Sends a request; the handler gets the reply on the reader thread, or a
  // reply with code 415 when the link is down or drops before answering.
  // The send happens on the calling thread, one at a time, and waits while
  // the network takes no more (a slow uplink): real-time threads hand what
  // they send to a thread of its own instead (media/media_send_queue.h).
  void Call(Json::Value request, ReplyHandler on_reply);
  // As Call, with binary data sent along (when not empty) and received
  // with the reply.
  void CallWithData(Json::Value request, const std::string& data, DataReplyHandler on_reply);
  // As CallWithData, sending |size| bytes at |data| from where they lie
  // (large media, copied only into the socket).
  void CallWithData(Json::Value request, const char* data, size_t size, DataReplyHandler on_reply);
  // As CallWithData, the frame sent in pieces of |piece_bytes| when it is
  // larger (protocol/frame_pieces.h): between two pieces the link's send
  // lock is let go, so that other threads' frames go between them, and
  // |between_pieces| (when set) is called on this thread to send what must
  // not wait for the rest (sound).
  void CallInPieces(Json::Value request, const char* data, size_t size, size_t piece_bytes,
                    const std::function<void()>& between_pieces, DataReplyHandler on_reply);
  // Ends the link. Pending calls get code 415; the drop handler is not called.
  void Close();
  // Waits until the reader thread has ended (false on time-out). Must not be
  // called from the reader thread itself.
  bool WaitFinished(int timeout_ms);
  bool connected() const;
  bool OnReaderThread() const;

 private:
  LinkClient(DataEventHandler on_event, DropHandler on_drop);
  void ReadLoop();
  void FailPending();
  bool Send(const char* data, size_t size);
  // Numbers |request| and keeps |on_reply| for its reply; false (the handler
  // answered with 415) when the link is down.
  bool Register(Json::Value* request, DataReplyHandler* on_reply, SOCKET* socket);
  bool Fail(const std::string& why);

  DataEventHandler on_event_;
  DropHandler on_drop_;
  mutable std::mutex mutex_;
  std::condition_variable finished_cv_;
  SOCKET socket_ = INVALID_SOCKET;
  std::unique_ptr<TlsChannel> tls_;  // null on a plain link
  std::string error_;
  bool connected_ = false;
  bool closing_ = false;
  bool reader_running_ = false;
  DWORD reader_thread_id_ = 0;
  HANDLE reader_thread_ = nullptr;  // closed with the link
  int64_t next_sn_ = 0;
  std::map<int64_t, DataReplyHandler> pending_;
  std::mutex send_mutex_;
};

// "host:port" into its parts; false when it is not of that form.
bool SplitAddress(const std::string& address, std::string* host, int* port);

}  // namespace localcloud
