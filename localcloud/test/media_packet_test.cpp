// The sound and picture packet headers as a hostile member may write them:
// numbers of 2^63 and above, negative, with a fraction, of the wrong type or
// out of range are refused, never thrown on; a capture time and a pause are
// optional, so a packet of an older client still reads.
#include <gtest/gtest.h>

#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <string>

#include "localcloud/protocol/audio_packet.h"
#include "localcloud/protocol/video_packet.h"

namespace localcloud::protocol {
namespace {

// Text that fails to parse is recorded as a non-fatal failure showing the text, and the test goes
// on with whatever value the reader left. newCharReader hands over ownership, hence the
// unique_ptr.
Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// The fields are raw JSON members, spliced in after a trailing comma and before the closing brace,
// so they must not end in a comma themselves.
struct Case {
  const char* fields;  // added to a packet header that reads
  bool reads;
};

// Shared by the sound and picture tests, whose headers leave out seq so that each row brings its
// own. The edge for seq is 32 bits: 4294967295 (2^32 - 1) reads and one more does not. 7.0 reads
// because its value is whole, and a null capture_ms does not spoil the packet.
const Case kNumberCases[] = {
    {R"("seq": 0)", true},
    {R"("seq": 4294967295)", true},
    {R"("seq": 4294967296)", false},
    {R"("seq": -1)", false},
    {R"("seq": 9223372036854775808)", false},  // 2^63
    {R"("seq": 18446744073709551615)", false},
    {R"("seq": -9223372036854775808)", false},
    {R"("seq": 1.5)", false},
    {R"("seq": 1e300)", false},
    {R"("seq": "7")", false},
    {R"("seq": 7.0)", true},
    {R"("seq": 7, "capture_ms": 1000)", true},
    {R"("seq": 7, "capture_ms": null)", true},
    {R"("seq": 7, "capture_ms": -1)", false},
    {R"("seq": 7, "capture_ms": 9223372036854775808)", false},
    {R"("seq": 7, "capture_ms": 9007199254740993)", false},  // past the bound
    {R"("seq": 7, "capture_ms": 0.25)", false},
    {R"("seq": 7, "capture_ms": [])", false},
};

TEST(MediaPacket, SoundHeadersReadWithoutThrowing) {
  for (const Case& c : kNumberCases) {
    SCOPED_TRACE(c.fields);
    // The first row, for example, becomes {"codec": "opus", "seq": 0}.
    const Json::Value header = Parse(std::string(R"({"codec": "opus", )") + c.fields + "}");
    AudioPacket packet;
    std::string why;
    bool reads = false;
    // The assignment sits inside the macro so that an exception is reported for this row and the
    // remaining rows still run.
    EXPECT_NO_THROW(reads = ReadAudioPacket(header, 100, &packet, &why));
    EXPECT_EQ(reads, c.reads) << why;
  }
  // A pause has to be a JSON boolean: the number 1 is refused, not converted.
  const Case kPauseCases[] = {{R"("pause": true)", true}, {R"("pause": false)", true}, {R"("pause": 1)", false}};
  for (const Case& c : kPauseCases) {
    SCOPED_TRACE(c.fields);
    AudioPacket packet;
    EXPECT_EQ(ReadAudioPacket(Parse(std::string(R"({"codec": "opus", "seq": 1, )") + c.fields + "}"), 100, &packet,
                              nullptr),
              c.reads);
  }
}

TEST(MediaPacket, PictureHeadersReadWithoutThrowing) {
  for (const Case& c : kNumberCases) {
    SCOPED_TRACE(c.fields);
    const Json::Value header =
        Parse(std::string(R"({"codec": "vp8", "width": 64, "height": 48, "key": true, )") + c.fields + "}");
    VideoPacket packet;
    bool reads = false;
    EXPECT_NO_THROW(reads = ReadVideoPacket(header, 100, &packet, nullptr));
    EXPECT_EQ(reads, c.reads);
  }
  // 1922 and 63 are well-formed whole numbers, so they are refused for their value, not their
  // form; the 64 used above reads.
  for (const char* width : {"9223372036854775808", "-2", "64.5", "1922", "63"}) {
    SCOPED_TRACE(width);
    const Json::Value header =
        Parse(std::string(R"({"codec": "vp8", "height": 48, "key": true, "seq": 1, "width": )") + width + "}");
    VideoPacket packet;
    // Starts as true so that a call that throws before assigning also fails the check below.
    bool reads = true;
    EXPECT_NO_THROW(reads = ReadVideoPacket(header, 100, &packet, nullptr));
    EXPECT_FALSE(reads);
  }
}

TEST(MediaPacket, CaptureTimeAndPauseGoThroughAndAreOptional) {
  AudioPacket sound;
  // The largest seq the table accepts, so the round trip covers the upper edge.
  sound.seq = 0xFFFFFFFFu;
  sound.capture_ms = 123456789;
  sound.pause = true;
  Json::Value header(Json::objectValue);
  WriteAudioPacket(sound, &header);
  AudioPacket read;
  ASSERT_TRUE(ReadAudioPacket(header, 10, &read, nullptr));
  EXPECT_EQ(read.seq, sound.seq);
  EXPECT_EQ(read.capture_ms, sound.capture_ms);
  EXPECT_TRUE(read.pause);
  // An older sender's packet: no capture time, no pause.
  ASSERT_TRUE(ReadAudioPacket(Parse(R"({"codec": "opus", "seq": 5})"), 10, &read, nullptr));
  // The same packet still holds 123456789 and a pause from the first read, so these values show
  // that the reader resets absent fields.
  EXPECT_EQ(read.capture_ms, -1);
  EXPECT_FALSE(read.pause);

  VideoPacket picture;
  picture.width = 64;
  picture.height = 48;
  picture.capture_ms = 42;
  Json::Value video(Json::objectValue);
  WriteVideoPacket(picture, &video);
  VideoPacket read_picture;
  ASSERT_TRUE(ReadVideoPacket(video, 10, &read_picture, nullptr));
  EXPECT_EQ(read_picture.capture_ms, 42);
  // Only the time is taken out of a header that has just been read; -1 must therefore replace the
  // 42 left in read_picture.
  video.removeMember("capture_ms");
  ASSERT_TRUE(ReadVideoPacket(video, 10, &read_picture, nullptr));
  EXPECT_EQ(read_picture.capture_ms, -1);
}

}  // namespace
}  // namespace localcloud::protocol
