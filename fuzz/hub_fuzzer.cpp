// Requests of signed-in members, as the hub gets them from its links. Each
// input is a short session: the teacher of lesson 1001 signs in (link C) and
// enters the lesson's room (link R), a student signs in (link S), and a
// fresh link (N) stays unsigned. Then every line of the input is one frame:
//
//   C{"op":"talk.send",...}   a JSON request on link C (R, S, N alike)
//   c{"op":"vos.upload_chunk",...}
//   <bytes>                   lower case: the next line is the frame's blob
//   T60000                    the clock moves on by that many milliseconds
//   BS2000                    link S stops reading: after 2000 more bytes
//                             its link closes (as a real link's would)
//   WS1500                    the oldest picture queued on link S has
//                             waited that many milliseconds (0: none waits)
//
// A string "$name" in a request becomes the value of the member "name" in
// the newest frame that carried one, on any link, so that a session can use
// the ids the service chose. A request without "sn" gets one. Links the
// service closes are closed after the frame, as the link server does it; at
// the end every link closes and the room must be empty again. With VEL_FUZZ_TRACE set, each request and its reply are
// printed (for reading a finding or checking a seed).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "localcloud/protocol/codes.h"
#include "localcloud/protocol/fields.h"
#include "service_world.h"

namespace {

namespace protocol = localcloud::protocol;

constexpr int64_t kRoomId = 10001;
constexpr size_t kMaxLines = 64;
constexpr int64_t kMaxStepMs = 10LL * 24 * 3600 * 1000;

velfuzz::ServiceWorld* g_world = nullptr;
bool g_trace = false;

struct Link {
  char name;
  velfuzz::RecordingPeer peer;
};

void Call(Link* link, Json::Value request) {
  static int64_t sn = 0;
  request["sn"] = Json::Int64(++sn);
  protocol::Frame frame;
  frame.json = request;
  g_world->hub()->OnFrame(&link->peer, frame);
}

// Signs a client link in with the account's lesson token.
void SignIn(Link* link, const std::string& accid) {
  Json::Value req(Json::objectValue);
  req["op"] = protocol::op::kLogin;
  req["app_key"] = g_world->app_key();
  req["accid"] = accid;
  req["token"] = g_world->TokenOf(accid);
  Call(link, req);
}

// Asks for entry data on the client link and enters the room with it.
void EnterRoom(Link* client, Link* member) {
  Json::Value req(Json::objectValue);
  req["op"] = protocol::op::kChatroomRequestEnter;
  req["room_id"] = Json::Int64(kRoomId);
  Call(client, req);
  Json::Value enter(Json::objectValue);
  enter["op"] = protocol::op::kChatroomEnter;
  enter["room_id"] = Json::Int64(kRoomId);
  enter["entry"] = client->peer.last["entry"];
  Call(member, enter);
}

void Substitute(Json::Value* value, const std::vector<Link*>& links, int depth = 0) {
  if (depth > 8) return;
  if (value->isString()) {
    const std::string text = value->asString();
    if (text.size() < 2 || text[0] != '$') return;
    const std::pair<uint64_t, Json::Value>* newest = nullptr;
    for (const Link* link : links) {
      auto found = link->peer.seen.find(text.substr(1));
      if (found != link->peer.seen.end() && (!newest || found->second.first > newest->first)) newest = &found->second;
    }
    if (newest) *value = newest->second;
  } else if (value->isObject() || value->isArray()) {
    for (auto& member : *value) Substitute(&member, links, depth + 1);
  }
}

void CloseLink(Link* link) {
  if (link->peer.dropped) return;
  link->peer.dropped = true;
  g_world->hub()->OnClosed(&link->peer);
}

// Closes the links the service asked to close, as the link server does once
// their frames are written.
void CloseClosed(std::vector<Link*>& links) {
  for (Link* link : links) {
    if (link->peer.closed) CloseLink(link);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_world = new velfuzz::ServiceWorld();
  g_trace = std::getenv("VEL_FUZZ_TRACE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_world->BeginInput();
  auto client = std::make_unique<Link>();
  auto member = std::make_unique<Link>();
  auto student = std::make_unique<Link>();
  auto fresh = std::make_unique<Link>();
  client->name = 'C';
  member->name = 'R';
  student->name = 'S';
  fresh->name = 'N';
  std::vector<Link*> links = {client.get(), member.get(), student.get(), fresh.get()};
  SignIn(client.get(), "teacher01");
  EnterRoom(client.get(), member.get());
  SignIn(student.get(), "student01");

  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  for (size_t lines = 0; pos < input.size() && lines < kMaxLines; ++lines) {
    size_t end = input.find('\n', pos);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(pos, end - pos);
    pos = end + 1;
    if (line.empty()) continue;
    const char tag = line[0];
    if (tag == 'B' && line.size() > 1) {
      for (Link* candidate : links) {
        if (candidate->name == line[1]) candidate->peer.budget = std::strtoull(line.c_str() + 2, nullptr, 10);
      }
      continue;
    }
    if (tag == 'W' && line.size() > 1) {
      for (Link* candidate : links) {
        if (candidate->name == line[1]) candidate->peer.picture_wait_ms = std::strtoll(line.c_str() + 2, nullptr, 10);
      }
      continue;
    }
    if (tag == 'T') {
      const int64_t step = std::strtoll(line.c_str() + 1, nullptr, 10);
      if (step > 0 && step <= kMaxStepMs) g_world->Advance(step);
      continue;
    }
    protocol::Frame frame;
    if (tag >= 'a' && tag <= 'z') {
      // The blob is the next line.
      size_t blob_end = input.find('\n', pos);
      if (blob_end == std::string::npos) blob_end = input.size();
      frame.kind = protocol::FrameKind::kJsonWithBlob;
      frame.blob = pos < input.size() ? input.substr(pos, blob_end - pos) : std::string();
      pos = blob_end + 1;
    }
    Link* link = nullptr;
    for (Link* candidate : links) {
      if (candidate->name == (tag & ~0x20)) link = candidate;
    }
    if (!link || link->peer.dropped) continue;
    // Decoded as the frame reader does it: only JSON objects reach the hub.
    if (!protocol::ParseJson(line.substr(1), &frame.json) || !frame.json.isObject()) {
      g_world->hub()->OnInvalidFrame(&link->peer, "frame is not a JSON object");
      continue;
    }
    Substitute(&frame.json, links);
    if (!frame.json.isMember("sn")) frame.json["sn"] = Json::Int64(lines + 100);
    g_world->hub()->OnFrame(&link->peer, frame);
    if (g_trace) {
      std::fprintf(stderr, "%c> %s\n%c< %s\n", link->name, protocol::ToCompactJson(frame.json).c_str(), link->name,
                   protocol::ToCompactJson(link->peer.last).c_str());
    }
    CloseClosed(links);
  }

  for (auto it = links.rbegin(); it != links.rend(); ++it) CloseLink(*it);
  if (g_world->hub()->OnlineCount(kRoomId) != 0) {
    std::fprintf(stderr, "a closed link is still counted in the room\n");
    std::abort();
  }
  return 0;
}
