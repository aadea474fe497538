// VP8 encoding of I420 pictures for real-time use (libvpx): constant bit
// rate, no look-ahead, one key frame at the start and whenever asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace localcloud::media {

class Vp8Encoder {
 public:
  struct Packet {
    std::vector<uint8_t> bytes;
    bool key = false;
  };

  Vp8Encoder();
  ~Vp8Encoder();
  Vp8Encoder(const Vp8Encoder&) = delete;
  Vp8Encoder& operator=(const Vp8Encoder&) = delete;

  // Bits per second for a picture size at a frame rate when the caller sets
  // none: about 0.1 bit per pixel.
  static int DefaultBitrate(int width, int height, int fps);

  // Sets up for width x height (even sides) at |bitrate| bits per second;
  // false with |why| when libvpx refuses.
  bool Open(int width, int height, int fps, int bitrate, std::string* why);
  bool IsOpen() const { return context_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  int bitrate() const { return bitrate_; }
  // Changes the target rate of the open stream.
  bool SetBitrate(int bitrate);
  // Encodes one picture taken at |time_ms| (rising); |force_key| makes it a
  // key frame. False when nothing came out (the encoder dropped the frame or
  // failed).
  bool Encode(const uint8_t* i420, int64_t time_ms, bool force_key, Packet* packet);
  void Close();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  int width_ = 0;
  int height_ = 0;
  int bitrate_ = 0;
  int64_t first_ms_ = -1;
  int64_t last_pts_ = -1;
};

}  // namespace localcloud::media
