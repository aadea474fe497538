// Reads a recorded video file with the machine's FFmpeg tools (ffprobe and
// ffmpeg, started from Wine as the Linux programs they are): what the
// container says and what the decoder counts, and one frame as pixels.
#ifndef GUI_VIDEO_TEST_RECORDED_VIDEO_H_
#define GUI_VIDEO_TEST_RECORDED_VIDEO_H_

#include <cstdint>
#include <string>

#include "app/test/login_test_support.h"

namespace call_test {

struct RecordedVideo {
  bool ok = false;  // the tools ran and read a video stream
  std::string format;  // "mov,mp4,m4a,3gp,3g2,mj2" for MP4
  std::string codec;
  int width = 0;
  int height = 0;
  double duration_s = 0;
  int64_t size = 0;
  int64_t packets = 0;  // counted by reading the whole stream
  int audio_streams = 0;
};

RecordedVideo ProbeRecordedVideo(const std::wstring& path);

// The frame shown at |seconds|, decoded; empty when it cannot be read.
app_test::Pixels RecordedFrameAt(const std::wstring& path, double seconds);

}  // namespace call_test

#endif  // GUI_VIDEO_TEST_RECORDED_VIDEO_H_
