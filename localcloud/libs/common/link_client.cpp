#include "localcloud/libs/common/link_client.h"

#include <vector>

#include "localcloud/libs/common/library_thread.h"
#include "localcloud/libs/common/proxy_tunnel.h"
#include "localcloud/libs/common/server_trust.h"

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/protocol/frame_pieces.h"

namespace localcloud {
namespace {

// Data up to this size is copied behind its head and sent with it.
constexpr size_t kJoinedSendLimit = 256 * 1024;

Json::Value LinkDownReply() {
  Json::Value reply(Json::objectValue);
  reply["code"] = protocol::code::kNetworkError;
  return reply;
}

}  // namespace

bool SplitAddress(const std::string& address, std::string* host, int* port) {
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= address.size()) return false;
  int value = 0;
  for (size_t i = colon + 1; i < address.size(); ++i) {
    if (address[i] < '0' || address[i] > '9') return false;
    value = value * 10 + (address[i] - '0');
    if (value > 65535) return false;
  }
  if (value == 0) return false;
  *host = address.substr(0, colon);
  *port = value;
  return true;
}

std::shared_ptr<LinkClient> LinkClient::Create(EventHandler on_event, DropHandler on_drop) {
  DataEventHandler handler;
  if (on_event) handler = [on_event](const Json::Value& event, const std::string&) { on_event(event); };
  return Create(std::move(handler), std::move(on_drop));
}

std::shared_ptr<LinkClient> LinkClient::Create(DataEventHandler on_event, DropHandler on_drop) {
  return std::shared_ptr<LinkClient>(new LinkClient(std::move(on_event), std::move(on_drop)));
}

LinkClient::LinkClient(DataEventHandler on_event, DropHandler on_drop)
    : on_event_(std::move(on_event)), on_drop_(std::move(on_drop)) {}

LinkClient::~LinkClient() {
  tls_.reset();
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
  if (reader_thread_) CloseHandle(reader_thread_);
}

bool LinkClient::Connect(const std::string& address, int timeout_ms, const ProxySetting& proxy) {
  std::string host;
  int port = 0;
  if (!SplitAddress(address, &host, &port)) return Fail("not a service address: " + address);
  const ServerTrust trust = ReadServerTrust();
  if (!trust.error.empty()) return Fail(trust.error);

  // Never plain text to anything but loopback, and there only when allowed;
  // through a proxy only when the proxy is on this computer too (the
  // service's loopback is then the proxy's).
  const bool plain = trust.plain_loopback && IsLoopbackHost(host) &&
                     (proxy.type == kProxyNone || IsLoopbackHost(proxy.host));
  std::string why;
  // Ready before connecting, so that the service's handshake time is the
  // handshake's alone.
  TlsChannel::Context context;
  if (!plain) {
    context = TlsChannel::MakeContext(trust, &why);
    if (!context) return Fail(why);
  }
  SOCKET s = ConnectTunnel(proxy, host, static_cast<unsigned short>(port), timeout_ms, &why);
  if (s == INVALID_SOCKET) return Fail(why);
  std::unique_ptr<TlsChannel> tls;
  if (!plain) {
    tls = TlsChannel::Open(s, std::move(context), host, trust, timeout_ms, &why);
    if (!tls) {
      closesocket(s);
      return Fail(why);
    }
  }

  {
    std::lock_guard<std::mutex> lock(mutex_);
    socket_ = s;
    tls_ = std::move(tls);
    connected_ = true;
    reader_running_ = true;
  }
  // The reader keeps the link alive until it ends.
  HANDLE reader = nullptr;
  if (!StartLibraryThread([self = shared_from_this()] { self->ReadLoop(); }, &reader)) {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = false;
    reader_running_ = false;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  reader_thread_ = reader;
  return true;
}

bool LinkClient::Fail(const std::string& why) {
  // Where a developer looks; the sign-in result carries it too.
  OutputDebugStringA(("vel: link refused: " + why + "\n").c_str());
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = why;
  return false;
}

std::string LinkClient::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

bool LinkClient::Send(const char* data, size_t size) {
  return tls_ ? tls_->WriteAll(data, size) : SendAll(socket_, data, size);
}

void LinkClient::Call(Json::Value request, ReplyHandler on_reply) {
  DataReplyHandler handler;
  if (on_reply) handler = [on_reply](const Json::Value& reply, const std::string&) { on_reply(reply); };
  CallWithData(std::move(request), std::string(), std::move(handler));
}

void LinkClient::CallWithData(Json::Value request, const std::string& data, DataReplyHandler on_reply) {
  CallWithData(std::move(request), data.data(), data.size(), std::move(on_reply));
}

bool LinkClient::Register(Json::Value* request, DataReplyHandler* on_reply, SOCKET* socket) {
  int64_t sn = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (connected_ && !closing_) {
      sn = ++next_sn_;
      pending_[sn] = std::move(*on_reply);
      *socket = socket_;
    }
  }
  if (sn == 0) {
    if (*on_reply) (*on_reply)(LinkDownReply(), std::string());
    return false;
  }
  (*request)["sn"] = Json::Int64(sn);
  return true;
}

void LinkClient::CallWithData(Json::Value request, const char* data, size_t size, DataReplyHandler on_reply) {
  SOCKET s = INVALID_SOCKET;
  if (!Register(&request, &on_reply, &s)) return;
  std::string frame = size == 0 ? protocol::EncodeFrame(request) : protocol::EncodeFrameHead(request, size);
  // Small data goes in one send with its head: each send is a round trip to
  // the system, and a call sends a camera frame or a voice packet many times
  // a second. Large data (a file) is not copied for it.
  const bool joined = size > 0 && size <= kJoinedSendLimit;
  if (joined) frame.append(data, size);
  std::lock_guard<std::mutex> lock(send_mutex_);
  if (!Send(frame.data(), frame.size()) || (size > 0 && !joined && !Send(data, size))) {
    // The reader sees the broken socket too and fails what is pending.
    shutdown(s, SD_BOTH);
  }
}

void LinkClient::CallInPieces(Json::Value request, const char* data, size_t size, size_t piece_bytes,
                              const std::function<void()>& between_pieces, DataReplyHandler on_reply) {
  SOCKET s = INVALID_SOCKET;
  if (!Register(&request, &on_reply, &s)) return;
  std::string frame = protocol::EncodeFrameHead(request, size);
  frame.append(data, size);
  const size_t body = protocol::FrameBodySize(frame);
  const bool whole = piece_bytes == 0 || body <= piece_bytes;
  // Each piece is made as it goes, so the picture is not held twice.
  for (size_t offset = 0; offset < body; offset += whole ? body : piece_bytes) {
    if (offset > 0 && between_pieces) between_pieces();
    const std::string piece = whole ? std::string() : protocol::EncodeFramePiece(frame, offset, piece_bytes);
    const std::string& out = whole ? frame : piece;
    std::lock_guard<std::mutex> lock(send_mutex_);
    if (!Send(out.data(), out.size())) {
      shutdown(s, SD_BOTH);
      return;
    }
  }
}

void LinkClient::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closing_ = true;
  if (socket_ != INVALID_SOCKET) shutdown(socket_, SD_BOTH);
}

bool LinkClient::WaitFinished(int timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout_ms);
  std::unique_lock<std::mutex> lock(mutex_);
  if (!finished_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !reader_running_; }))
    return false;
  // And the thread itself gone, past its own ending.
  std::vector<HANDLE> reader;
  if (reader_thread_) reader.push_back(reader_thread_);
  lock.unlock();
  return WaitThreadsEnded(reader, deadline);
}

bool LinkClient::connected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connected_ && !closing_;
}

bool LinkClient::OnReaderThread() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reader_thread_id_ == GetCurrentThreadId();
}

void LinkClient::FailPending() {
  std::map<int64_t, DataReplyHandler> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending.swap(pending_);
  }
  for (auto& [sn, handler] : pending) {
    if (handler) handler(LinkDownReply(), std::string());
  }
}

void LinkClient::ReadLoop() {
  SOCKET s;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reader_thread_id_ = GetCurrentThreadId();
    s = socket_;
  }
  protocol::FrameReader reader;
  // Room for half a camera frame per call: each call is a round trip to the
  // system.
  std::vector<char> buffer(256 * 1024);
  protocol::Frame frame;  // reused, so that its blob keeps its capacity
  bool broken = false;
  while (!broken) {
    const int n = tls_ ? tls_->Read(buffer.data(), static_cast<int>(buffer.size()))
                       : recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
    if (n <= 0) break;
    reader.Feed(buffer.data(), static_cast<size_t>(n));
    for (;;) {
      const auto result = reader.Next(&frame);
      if (result == protocol::FrameReader::Result::kNeedMore) break;
      if (result == protocol::FrameReader::Result::kInvalid) continue;
      if (result == protocol::FrameReader::Result::kBroken) {
        broken = true;
        break;
      }
      const Json::Value& json = frame.json;
      if (json.isMember("re")) {
        DataReplyHandler handler;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          auto it = pending_.find(protocol::GetInt64(json, "re", -1));
          if (it != pending_.end()) {
            handler = std::move(it->second);
            pending_.erase(it);
          }
        }
        if (handler) handler(json, frame.blob);
      } else if (json.isMember("ev")) {
        if (on_event_) on_event_(json, frame.blob);
        // What waited while signed out counts as delivered once its
        // handlers have run: the service holds it until this answer.
        if (json.isMember("ack")) {
          Json::Value ack(Json::objectValue);
          ack["op"] = protocol::op::kAck;
          ack["ack"] = json["ack"];
          Call(ack, nullptr);
        }
      }
    }
  }
  bool dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connected_ = false;
    dropped = !closing_;
  }
  FailPending();
  if (dropped && on_drop_) on_drop_();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reader_running_ = false;
    on_event_ = nullptr;  // let go of what the handlers captured
    on_drop_ = nullptr;
  }
  finished_cv_.notify_all();
}

}  // namespace localcloud
