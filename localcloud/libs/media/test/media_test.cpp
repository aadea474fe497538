// The media streams of "vel.dll": a VP8 stream of the synthetic camera's
// pattern at its bit rate and picture quality, key frames when asked, and a
// receiving inbox that drops and counts every bad packet and recovers on the
// next key frame.
#include <gtest/gtest.h>

#include <json/value.h>

#include <string>
#include <vector>

#include "localcloud/libs/media/video_inbox.h"
#include "localcloud/libs/media/video_sender.h"
#include "localcloud/libs/vel/vchat_pattern.h"

namespace localcloud::media {
namespace {

namespace pattern = vchat_pattern;
using protocol::VideoPacket;

constexpr int kFps = 15;
constexpr int kFrameMs = 1000 / kFps;
constexpr uint32_t kSender = 0x5EED;

struct Sent {
  VideoPacket header;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> picture;  // what was encoded
};

// Encodes |count| pattern pictures of width x height from frame |first| on.
std::vector<Sent> EncodeStream(VideoSender* sender, int width, int height, uint32_t first, int count) {
  std::vector<Sent> out;
  for (int i = 0; i < count; ++i) {
    Sent s;
    s.picture.resize(pattern::I420Size(width, height));
    pattern::Draw(s.picture.data(), width, height, kSender, first + i);
    Vp8Encoder::Packet packet;
    if (sender->Encode(s.picture.data(), width, height, static_cast<int64_t>(first + i) * kFrameMs, &s.header,
                       &packet)) {
      s.bytes = std::move(packet.bytes);
      out.push_back(std::move(s));
    }
  }
  return out;
}

Json::Value HeaderOf(const VideoPacket& packet) {
  Json::Value header(Json::objectValue);
  protocol::WriteVideoPacket(packet, &header);
  return header;
}

TEST(MediaVideoStream, DefaultRateKeepsTheSizeBoundAndThePicture) {
  struct Case {
    int width, height, bitrate;  // bitrate 0: the size's default
    double max_kbps, min_psnr;
  } cases[] = {
      {640, 480, 0, 600, 32},
      {640, 480, 250 * 1000, 300, 28},
      {320, 240, 0, 200, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + std::to_string(c.bitrate));
    VideoSender sender(kFps);
    sender.SetBitrate(c.bitrate);
    VideoInbox inbox;
    inbox.AddMember("peer");
    const int kFrames = 8 * kFps;
    const std::vector<Sent> sent = EncodeStream(&sender, c.width, c.height, 0, kFrames);
    ASSERT_EQ(sent.size(), static_cast<size_t>(kFrames)) << "no frame is dropped";
    EXPECT_TRUE(sent[0].header.key);
    size_t bytes = 0;
    double psnr_sum = 0;
    int pictures = 0;
    for (size_t i = 0; i < sent.size(); ++i) {
      // The first two seconds let the rate control settle.
      if (i >= 2 * kFps) bytes += sent[i].bytes.size();
      EXPECT_EQ(sent[i].header.seq, i);
      I420Frame picture;
      bool ask_key = false;
      ASSERT_TRUE(inbox.Receive("peer", HeaderOf(sent[i].header), sent[i].bytes.data(), sent[i].bytes.size(),
                                0, &picture, &ask_key))
          << "frame " << i;
      EXPECT_FALSE(ask_key);
      ASSERT_EQ(picture.width, c.width);
      ASSERT_EQ(picture.height, c.height);
      psnr_sum += I420Psnr(picture.data.data(), sent[i].picture.data(), c.width, c.height);
      ++pictures;
      uint32_t who = 0, number = 0;
      ASSERT_TRUE(pattern::Decode(picture.data.data(), picture.data.size(), c.width, c.height, &who, &number));
      EXPECT_EQ(who, kSender);
      EXPECT_EQ(number, i);
    }
    const double kbps = bytes * 8.0 / ((kFrames - 2 * kFps) / static_cast<double>(kFps)) / 1000.0;
    const double psnr = psnr_sum / pictures;
    std::printf("%dx%d at %d bit/s: %.0f kbit/s, PSNR %.1f dB\n", c.width, c.height, c.bitrate, kbps, psnr);
    EXPECT_LE(kbps, c.max_kbps);
    EXPECT_GE(psnr, c.min_psnr);
    EXPECT_EQ(inbox.counters().pictures, sent.size());
  }
}

TEST(MediaVideoStream, KeyFramesComeFirstOnRequestAndOnANewSize) {
  VideoSender sender(kFps);
  std::vector<Sent> sent = EncodeStream(&sender, 320, 240, 0, 5);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_TRUE(sent[0].header.key);
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_FALSE(sent[i].header.key) << i;
  sender.RequestKeyFrame();
  sent = EncodeStream(&sender, 320, 240, 5, 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].header.key);
  EXPECT_FALSE(sent[1].header.key);
  // A new size starts afresh; the numbers go on.
  sent = EncodeStream(&sender, 176, 132, 7, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].header.key);
  EXPECT_EQ(sent[0].header.seq, 7u);
  EXPECT_EQ(sender.key_frames_sent(), 3u);
  // A new session numbers from 0 again, with a key frame.
  sender.Reset();
  sent = EncodeStream(&sender, 176, 132, 8, 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].header.key);
  EXPECT_EQ(sent[0].header.seq, 0u);
}

TEST(MediaVideoInbox, BadPacketsAreDroppedAndCountedAndTheStreamRecovers) {
  VideoSender sender(kFps);
  const std::vector<Sent> sent = EncodeStream(&sender, 320, 240, 0, 6);
  ASSERT_EQ(sent.size(), 6u);
  VideoInbox inbox;
  inbox.AddMember("peer");
  I420Frame picture;
  bool ask_key = false;
  auto receive = [&](const std::string& who, const Json::Value& header, const std::vector<uint8_t>& bytes,
                     int64_t now_ms) {
    return inbox.Receive(who, header, bytes.data(), bytes.size(), now_ms, &picture, &ask_key);
  };
  ASSERT_TRUE(receive("peer", HeaderOf(sent[0].header), sent[0].bytes, 0));

  // Malformed headers and sizes: dropped before any decoding.
  auto with = [&](const char* key, const Json::Value& value) {
    Json::Value h = HeaderOf(sent[1].header);
    if (value.isNull()) h.removeMember(key);
    else h[key] = value;
    return h;
  };
  const Json::Value bad_headers[] = {with("codec", "h264"), with("codec", Json::Value()), with("width", 321),
                                     with("height", 0),     with("width", 4096),          with("key", 1),
                                     with("seq", -1),       with("seq", "1"),             Json::Value("text")};
  for (const Json::Value& h : bad_headers) {
    EXPECT_FALSE(receive("peer", h, sent[1].bytes, 0)) << h.toStyledString();
    EXPECT_FALSE(ask_key);
  }
  EXPECT_FALSE(receive("peer", HeaderOf(sent[1].header), {}, 0));  // empty
  const std::vector<uint8_t> oversized(VideoPacket::kMaxBytes + 1, 0x5A);
  EXPECT_FALSE(receive("peer", HeaderOf(sent[1].header), oversized, 0));
  EXPECT_EQ(inbox.counters().malformed, std::size(bad_headers) + 2);

  // Somebody who is not a member.
  EXPECT_FALSE(receive("stranger", HeaderOf(sent[1].header), sent[1].bytes, 0));
  EXPECT_EQ(inbox.counters().unknown_sender, 1u);

  // The good stream goes on.
  ASSERT_TRUE(receive("peer", HeaderOf(sent[1].header), sent[1].bytes, 0));

  // A truncated frame does not decode: the stream waits for a key frame and
  // asks for one, again only after the interval.
  std::vector<uint8_t> truncated(sent[2].bytes.begin(), sent[2].bytes.begin() + sent[2].bytes.size() / 3);
  EXPECT_FALSE(receive("peer", HeaderOf(sent[2].header), truncated, 1000));
  EXPECT_TRUE(ask_key);
  EXPECT_EQ(inbox.counters().decode_errors, 1u);
  EXPECT_FALSE(receive("peer", HeaderOf(sent[3].header), sent[3].bytes, 1100));
  EXPECT_FALSE(ask_key) << "asked again within the interval";
  EXPECT_FALSE(receive("peer", HeaderOf(sent[4].header), sent[4].bytes, 1000 + VideoInbox::kKeyRequestIntervalMs));
  EXPECT_TRUE(ask_key);
  EXPECT_EQ(inbox.counters().waiting_for_key, 2u);
  EXPECT_EQ(inbox.counters().key_requests, 2u);

  // Garbage that claims to be a key frame is a codec error, not a crash.
  std::vector<uint8_t> garbage(sent[0].bytes.size());
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131u + 7u);
  VideoPacket fake = sent[5].header;
  fake.key = true;
  EXPECT_FALSE(receive("peer", HeaderOf(fake), garbage, 5000));
  EXPECT_EQ(inbox.counters().decode_errors, 2u);

  // The next key frame brings the picture back.
  sender.RequestKeyFrame();
  const std::vector<Sent> key = EncodeStream(&sender, 320, 240, 6, 2);
  ASSERT_EQ(key.size(), 2u);
  ASSERT_TRUE(key[0].header.key);
  ASSERT_TRUE(receive("peer", HeaderOf(key[0].header), key[0].bytes, 6000));
  ASSERT_TRUE(receive("peer", HeaderOf(key[1].header), key[1].bytes, 6000));
  uint32_t who = 0, number = 0;
  ASSERT_TRUE(pattern::Decode(picture.data.data(), picture.data.size(), 320, 240, &who, &number));
  EXPECT_EQ(number, 7u);

  // A hole in the numbers (a packet lost on the way) also waits for a key frame.
  const std::vector<Sent> more = EncodeStream(&sender, 320, 240, 8, 2);
  ASSERT_EQ(more.size(), 2u);
  EXPECT_FALSE(receive("peer", HeaderOf(more[1].header), more[1].bytes, 7000));
  EXPECT_TRUE(ask_key);

  // A member who left is a stranger again.
  inbox.RemoveMember("peer");
  EXPECT_FALSE(receive("peer", HeaderOf(key[0].header), key[0].bytes, 8000));
  EXPECT_EQ(inbox.counters().unknown_sender, 2u);
}

}  // namespace
}  // namespace localcloud::media
