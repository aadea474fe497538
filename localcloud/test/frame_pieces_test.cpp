// Pictures cut into pieces on the link and put back together by the reader,
// with other frames between the pieces; and every way a peer can get the
// pieces wrong, each refused without disturbing the frames that follow.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "localcloud/protocol/big_endian.h"
#include "localcloud/protocol/frame.h"
#include "localcloud/protocol/frame_pieces.h"

namespace localcloud::protocol {
namespace {

using Result = FrameReader::Result;

std::string Picture(size_t bytes) {
  Json::Value head;
  head["op"] = "vchat.frame";
  head["sn"] = 7;
  std::string blob(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) blob[i] = static_cast<char>(i * 31 + 7);
  return EncodeFrame(head, blob);
}

std::string Sound(int seq) {
  Json::Value head;
  head["op"] = "vchat.voice";
  head["seq"] = seq;
  return EncodeFrame(head, "opus");
}

// A piece frame as a hostile peer may write it: any sizes and offset.
std::string RawPiece(uint32_t total, uint32_t offset, const std::string& bytes) {
  std::string payload;
  PutU32(&payload, total);
  PutU32(&payload, offset);
  payload += bytes;
  std::string out;
  PutU32(&out, static_cast<uint32_t>(payload.size() + 1));
  out.push_back(static_cast<char>(FrameKind::kPiece));
  return out + payload;
}

// Feeds |stream| and collects the results up to kNeedMore, with the frames.
std::vector<Result> ReadAll(FrameReader* reader, const std::string& stream, std::vector<Frame>* frames = nullptr) {
  reader->Feed(stream.data(), stream.size());
  std::vector<Result> results;
  for (;;) {
    Frame frame;
    const Result r = reader->Next(&frame);
    if (r == Result::kNeedMore) break;
    results.push_back(r);
    if (r == Result::kFrame && frames) frames->push_back(frame);
    if (r == Result::kBroken) break;
  }
  return results;
}

TEST(FramePieces, APictureInPiecesArrivesWholeWithSoundBetweenItsPieces) {
  const std::string picture = Picture(100 * 1024);
  const std::vector<std::string> pieces = SplitFrame(picture, kLinkPieceBytes);
  ASSERT_EQ(pieces.size(), (picture.size() - 4 + kLinkPieceBytes - 1) / kLinkPieceBytes);
  std::string stream;
  for (size_t i = 0; i < pieces.size(); ++i) stream += pieces[i] + Sound(static_cast<int>(i));
  FrameReader reader;
  std::vector<Frame> frames;
  // Byte by byte as well as at once: the pieces' borders fall anywhere.
  for (const bool bytewise : {false, true}) {
    SCOPED_TRACE(bytewise);
    frames.clear();
    if (bytewise) {
      for (char c : stream) ReadAll(&reader, std::string(1, c), &frames);
    } else {
      EXPECT_EQ(ReadAll(&reader, stream, &frames), std::vector<Result>(pieces.size() + 1, Result::kFrame));
    }
    ASSERT_EQ(frames.size(), pieces.size() + 1);
    // Sound comes as it came; the picture once its last piece is in.
    for (size_t i = 0; i + 2 < frames.size(); ++i) EXPECT_EQ(frames[i].json["seq"].asInt(), int(i));
    const Frame& whole = frames[frames.size() - 2];
    EXPECT_EQ(whole.json["op"].asString(), "vchat.frame");
    EXPECT_EQ(EncodeFrame(whole.json, whole.blob), picture);
  }
  // A frame that fits one piece is not cut.
  EXPECT_EQ(SplitFrame(Sound(1), kLinkPieceBytes), std::vector<std::string>{Sound(1)});
  EXPECT_EQ(SplitFrame(picture, 0), std::vector<std::string>{picture});
}

TEST(FramePieces, WrongPiecesAreRefusedAndTheLinkGoesOn) {
  const std::string body = Picture(3000).substr(4);  // what the pieces carry
  const uint32_t total = static_cast<uint32_t>(body.size());
  const std::string first = RawPiece(total, 0, body.substr(0, 1000));
  const std::string second = RawPiece(total, 1000, body.substr(1000, 1000));
  const std::string last = RawPiece(total, 2000, body.substr(2000));
  std::string tiny;
  for (uint32_t i = 0; i <= kMaxPiecesPerFrame; ++i) tiny += RawPiece(total, i, body.substr(i, 1));
  std::string short_piece;  // a piece frame without its sizes
  PutU32(&short_piece, 4);
  short_piece += std::string(1, static_cast<char>(FrameKind::kPiece)) + "abc";
  std::string nested_body;
  nested_body.push_back(static_cast<char>(FrameKind::kPiece));
  nested_body += std::string(8, '\0');
  struct Case {
    const char* name;
    std::string stream;
    std::vector<Result> expected;
  };
  const Case cases[] = {
      {"empty", first + RawPiece(total, 1000, ""), {Result::kInvalid}},
      {"a piece twice", first + second + second, {Result::kInvalid}},
      {"out of order", first + last, {Result::kInvalid}},
      {"overlapping", first + RawPiece(total, 500, body.substr(500, 1000)), {Result::kInvalid}},
      {"without its first", second + last, {Result::kInvalid, Result::kInvalid}},
      {"another frame's size", first + RawPiece(total + 1, 1000, body.substr(1000, 1000)), {Result::kInvalid}},
      {"past its frame's end", first + second + RawPiece(total, 2000, body.substr(2000) + "x"), {Result::kInvalid}},
      {"offset past the end", RawPiece(total, total, "x"), {Result::kInvalid}},
      {"a frame of no size", RawPiece(0, 0, "x"), {Result::kInvalid}},
      {"too large a piece", RawPiece(1 << 20, 0, std::string(kMaxPieceBytes + 1, 'p')), {Result::kInvalid}},
      {"no head", short_piece, {Result::kInvalid}},
      {"too many pieces", tiny, std::vector<Result>(1, Result::kInvalid)},
      {"a piece of pieces", RawPiece(static_cast<uint32_t>(nested_body.size()), 0, nested_body), {Result::kInvalid}},
      {"not JSON", RawPiece(4, 0, std::string("\x01{no", 4)), {Result::kInvalid}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrameReader reader;
    std::vector<Result> results = ReadAll(&reader, c.stream);
    EXPECT_EQ(results, c.expected);
    // The next picture, in pieces, and the next sound come through.
    std::vector<Frame> frames;
    std::string next;
    for (const std::string& piece : SplitFrame(Picture(20000), kLinkPieceBytes)) next += piece;
    EXPECT_EQ(ReadAll(&reader, next + Sound(9), &frames), (std::vector<Result>{Result::kFrame, Result::kFrame}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].blob.size(), 20000u);
  }
}

TEST(FramePieces, AGivenUpFrameIsDroppedAndATooLargeOneBreaksTheLink) {
  const std::string body = Picture(3000).substr(4);
  const uint32_t total = static_cast<uint32_t>(body.size());
  FramePieceAssembler assembler;
  std::string whole;
  const std::string first = RawPiece(total, 0, body.substr(0, 1000)).substr(5);
  EXPECT_EQ(assembler.Add(first.data(), first.size(), kMaxFrameSize, &whole), FramePieceAssembler::Result::kMore);
  EXPECT_TRUE(assembler.in_progress());
  // The writer starts over: the unfinished frame goes, the new one comes whole.
  const std::string all = RawPiece(total, 0, body).substr(5);
  EXPECT_EQ(assembler.Add(all.data(), all.size(), kMaxFrameSize, &whole), FramePieceAssembler::Result::kWhole);
  EXPECT_EQ(whole, body);
  EXPECT_EQ(assembler.dropped(), 1u);
  EXPECT_FALSE(assembler.in_progress());

  // A link not signed in reads small frames only, whole or in pieces.
  FrameReader reader;
  reader.set_max_frame_size(32 * 1024);
  EXPECT_EQ(ReadAll(&reader, RawPiece(32 * 1024 + 1, 0, "x")), std::vector<Result>{Result::kBroken});
}

}  // namespace
}  // namespace localcloud::protocol
