/*
 * Feeds FrameReader byte streams and checks what each call of Next reports. Good frames come from
 * EncodeFrame, bad ones from RawFrame, which writes the length and kind by hand. Feed only adds
 * bytes; Next takes at most one frame from them per call, so a test calls it once for each result
 * it expects. The reader keeps unread bytes and its broken state between calls, hence a new reader
 * for every case.
 */
#include <gtest/gtest.h>

#include "localcloud/protocol/frame.h"

namespace localcloud::protocol {
namespace {

using Result = FrameReader::Result;

// The big-endian length counts the kind byte as well as the payload: "{nope" is 5 bytes, so the
// prefix is 0 0 0 6. The kind is a bare number so that undefined ones can be written too.
std::string RawFrame(uint8_t kind, const std::string& payload) {
  const uint32_t n = static_cast<uint32_t>(payload.size() + 1);
  std::string out{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  out.push_back(static_cast<char>(kind));
  return out + payload;
}

TEST(FrameReader, ReassemblesFramesFedByteByByte) {
  Json::Value a;
  a["op"] = "ping";
  a["sn"] = 1;
  Json::Value b;
  b["text"] = "二";
  // The explicit 3 keeps the blob's leading zero byte, which would otherwise end the string at
  // once.
  const std::string stream = EncodeFrame(a) + EncodeFrame(b, std::string("\0\1\2", 3));
  FrameReader reader;
  std::vector<Frame> frames;
  for (char c : stream) {
    reader.Feed(&c, 1);
    Frame f;
    while (reader.Next(&f) == Result::kFrame) frames.push_back(f);
  }
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].json["op"].asString(), "ping");
  EXPECT_EQ(frames[1].kind, FrameKind::kJsonWithBlob);
  EXPECT_EQ(frames[1].json["text"].asString(), "二");
  EXPECT_EQ(frames[1].blob, std::string("\0\1\2", 3));
}

// A reader that passes one frame over and over (as the libraries' links
// do, to keep the blob's buffer) gets each frame's own blob, none when the
// frame has none; a head written before a blob makes the same frame.
TEST(FrameReader, AReusedFrameHoldsOnlyTheLatestBlob) {
  Json::Value media;
  media["ev"] = "frame";
  // The big blob goes first, so leftovers in the reused buffer would show in the two frames after
  // it.
  const std::string big(300000, 'x');
  const std::string small("\3\4", 2);
  Json::Value plain;
  plain["ev"] = "text";
  // The head's length prefix must already count the blob bytes that the caller appends.
  ASSERT_EQ(EncodeFrameHead(media, small.size()) + small, EncodeFrame(media, small));
  const std::string stream = EncodeFrame(media, big) + EncodeFrame(media, small) + EncodeFrame(plain);
  FrameReader reader;
  reader.Feed(stream.data(), stream.size());
  Frame frame;
  ASSERT_EQ(reader.Next(&frame), Result::kFrame);
  EXPECT_EQ(frame.blob, big);
  ASSERT_EQ(reader.Next(&frame), Result::kFrame);
  EXPECT_EQ(frame.blob, small);
  ASSERT_EQ(reader.Next(&frame), Result::kFrame);
  EXPECT_EQ(frame.json["ev"].asString(), "text");
  EXPECT_TRUE(frame.blob.empty());
  EXPECT_EQ(reader.Next(&frame), Result::kNeedMore);
}

// Each bad frame has a correct outer length, so the reader can find where the next one starts. In
// the blob case the inner length says 256 while only 2 bytes follow.
TEST(FrameReader, SkipsUnusableFramesAndGoesOn) {
  struct Case {
    const char* name;
    std::string frame;
  } cases[] = {
      {"not json", RawFrame(1, "{nope")},
      {"json array", RawFrame(1, "[1,2]")},
      {"trailing garbage", RawFrame(1, "{} x")},
      {"unknown kind", RawFrame(9, "{}")},
      {"blob header too long", RawFrame(2, std::string("\0\0\1\0{}", 6))},
      {"deep nesting", RawFrame(1, std::string(5000, '[') + std::string(5000, ']'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader;
    Json::Value ok;
    ok["op"] = "ping";
    const std::string stream = c.frame + EncodeFrame(ok);
    reader.Feed(stream.data(), stream.size());
    Frame f;
    EXPECT_EQ(reader.Next(&f), Result::kInvalid);
    ASSERT_EQ(reader.Next(&f), Result::kFrame);
    EXPECT_EQ(f.json["op"].asString(), "ping");
  }
}

// Zero cannot even cover the kind byte, and 0x7fffffff is about 2 GiB. Only the four length bytes
// are fed, so the refusal must come from them alone, without waiting for a payload.
TEST(FrameReader, BreaksOnLengthsThatCannotBeTrusted) {
  const std::string zero("\0\0\0\0", 4);
  const std::string huge("\x7f\xff\xff\xff", 4);
  for (const auto& stream : {zero, huge}) {
    FrameReader reader;
    reader.Feed(stream.data(), stream.size());
    Frame f;
    EXPECT_EQ(reader.Next(&f), Result::kBroken);
    EXPECT_EQ(reader.Next(&f), Result::kBroken);  // stays broken
  }
}

TEST(FrameReader, WaitsForTheRestOfAFrame) {
  Json::Value v;
  v["a"] = 1;
  const std::string frame = EncodeFrame(v);
  FrameReader reader;
  // All but the last byte: kNeedMore must leave these bytes in place, as the second Feed brings
  // only the missing one.
  reader.Feed(frame.data(), frame.size() - 1);
  Frame f;
  EXPECT_EQ(reader.Next(&f), Result::kNeedMore);
  reader.Feed(frame.data() + frame.size() - 1, 1);
  EXPECT_EQ(reader.Next(&f), Result::kFrame);
}

}  // namespace
}  // namespace localcloud::protocol
