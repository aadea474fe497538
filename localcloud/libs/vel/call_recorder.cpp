/*
 * Turns pictures and sound handed in from other threads into one MP4 file. Start opens the muxer
 * and both encoders, fixes the start time and launches the thread, which alone uses the Encoder
 * until it is joined. The Add calls just store their data under mutex_. Run wakes for each picture
 * that is due, encodes the sound that is old enough, then draws the new pictures and encodes the
 * canvas. Finish marks the stop, wakes and joins the thread, and only then reads the totals it
 * left.
 */
#include "localcloud/libs/vel/call_recorder.h"

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <libyuv/scale.h>

namespace localcloud {
namespace {

constexpr int kBitRate = 600 * 1000;
constexpr int kSoundBitRate = 64 * 1000;
// Sound is encoded this far behind the clock, so frames that come late
// still find their place in the mix.
constexpr int64_t kSoundDelay = static_cast<int64_t>(CallRecorder::kSoundRate) * CallRecorder::kLateMs / 1000;
constexpr int kWidth = CallRecorder::kHalfWidth * 2;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

int64_t WallClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Owns what FFmpeg allocates for one recording; the two streams belong to |format|. Both encoders
// share |packet|, so one packet is written out before the next is fetched.
struct CallRecorder::Encoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* canvas = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* sound_stream = nullptr;
  AVFrame* sound_frame = nullptr;
  AVPacket* packet = nullptr;
  bool header_written = false;

  // Works after a failed Open too, as FFmpeg's free calls accept null pointers. |pb| is closed
  // separately because avformat_free_context does not close it.
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&canvas);
    av_frame_free(&sound_frame);
    avcodec_free_context(&codec);
    avcodec_free_context(&sound);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // The order matters: each encoder is opened before its parameters are copied to its stream, and
  // both streams exist before the header is written. The file is created only by avio_open, so a
  // missing encoder leaves nothing on disk. After a failure the destructor frees what was made so
  // far.
  bool Open(const std::string& path, std::string* why) {
    av_log_set_level(AV_LOG_ERROR);
    int rc = avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str());
    const AVCodec* mpeg4 = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (rc < 0 || !mpeg4) {
      *why = "no MP4 muxer or MPEG-4 encoder";
      return false;
    }
    stream = avformat_new_stream(format, nullptr);
    codec = avcodec_alloc_context3(mpeg4);
    canvas = av_frame_alloc();
    packet = av_packet_alloc();
    if (!stream || !codec || !canvas || !packet) {
      *why = "out of memory";
      return false;
    }
    codec->width = kWidth;
    codec->height = kHeight;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = AVRational{1, kFramesPerSecond};
    codec->framerate = AVRational{kFramesPerSecond, 1};
    codec->bit_rate = kBitRate;
    codec->gop_size = kFramesPerSecond * 2;
    codec->max_b_frames = 0;
    codec->thread_count = 1;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(codec, mpeg4, nullptr)) < 0) {
      *why = "encoder: " + AvError(rc);
      return false;
    }
    stream->time_base = codec->time_base;
    avcodec_parameters_from_context(stream->codecpar, codec);
    canvas->format = codec->pix_fmt;
    canvas->width = kWidth;
    canvas->height = kHeight;
    if ((rc = av_frame_get_buffer(canvas, 0)) < 0) {
      *why = "out of memory";
      return false;
    }
    FillBlack(0, kWidth);
    if (!OpenSound(why)) return false;
    if ((rc = avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
      *why = "cannot write the file: " + AvError(rc);
      return false;
    }
    if ((rc = avformat_write_header(format, nullptr)) < 0) {
      *why = "cannot write the file: " + AvError(rc);
      return false;
    }
    header_written = true;
    return true;
  }

  // FFmpeg's own AAC encoder, mono at the sound rate.
  bool OpenSound(std::string* why) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) {
      *why = "no AAC encoder";
      return false;
    }
    sound_stream = avformat_new_stream(format, nullptr);
    sound = avcodec_alloc_context3(aac);
    sound_frame = av_frame_alloc();
    if (!sound_stream || !sound || !sound_frame) {
      *why = "out of memory";
      return false;
    }
    sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
    sound->sample_rate = kSoundRate;
    av_channel_layout_default(&sound->ch_layout, 1);
    sound->bit_rate = kSoundBitRate;
    sound->time_base = AVRational{1, kSoundRate};
    sound->thread_count = 1;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(sound, aac, nullptr);
    if (rc < 0) {
      *why = "sound encoder: " + AvError(rc);
      return false;
    }
    sound_stream->time_base = sound->time_base;
    avcodec_parameters_from_context(sound_stream->codecpar, sound);
    sound_frame->format = sound->sample_fmt;
    sound_frame->sample_rate = kSoundRate;
    // avcodec_open2 sets frame_size, so the frame can be sized only after it.
    sound_frame->nb_samples = sound->frame_size;
    if (av_channel_layout_copy(&sound_frame->ch_layout, &sound->ch_layout) < 0 ||
        av_frame_get_buffer(sound_frame, 0) < 0) {
      *why = "out of memory";
      return false;
    }
    return true;
  }

  // Encodes one frame of the sound encoder's size starting at |pts|.
  bool WriteSound(const float* samples, int64_t pts) {
    if (av_frame_make_writable(sound_frame) < 0) return false;
    std::memcpy(sound_frame->data[0], samples, sizeof(float) * sound->frame_size);
    sound_frame->pts = pts;
    return Write(sound, sound_stream, sound_frame);
  }

  // Luma 16 with 128 in both colour planes is black in limited-range YUV. The colour planes have
  // half the width and height, so |x| and |width| must be even.
  void FillBlack(int x, int width) {
    for (int y = 0; y < kHeight; ++y) std::memset(canvas->data[0] + y * canvas->linesize[0] + x, 16, width);
    for (int plane = 1; plane < 3; ++plane) {
      for (int y = 0; y < kHeight / 2; ++y)
        std::memset(canvas->data[plane] + y * canvas->linesize[plane] + x / 2, 128, width / 2);
    }
  }

  // Fits an I420 picture into the half starting at column |left|, keeping
  // its proportions, black around it.
  void Draw(int side, const std::vector<uint8_t>& i420, int width, int height) {
    const int left = side * kHalfWidth;
    FillBlack(left, kHalfWidth);
    int fit_w = kHalfWidth, fit_h = kHeight;
    // Compares the proportions by cross-multiplying, which avoids rounding. A 640x360 picture
    // gives 153600 > 115200, so it takes all 320 columns and 360 * 320 / 640 = 180 rows. A 360x640
    // one gives 86400 against 204800, so it takes all 240 rows and 135 columns.
    if (static_cast<int64_t>(width) * kHeight > static_cast<int64_t>(kHalfWidth) * height) {
      fit_h = static_cast<int>(static_cast<int64_t>(height) * kHalfWidth / width);
    } else {
      fit_w = static_cast<int>(static_cast<int64_t>(width) * kHeight / height);
    }
    // Sizes and positions must be even to match the halved colour planes: 135 columns become 134,
    // and the margin of 93 becomes 92. The minimum of 2 keeps a very thin picture from shrinking
    // to nothing.
    fit_w = std::max(2, fit_w & ~1);
    fit_h = std::max(2, fit_h & ~1);
    const int x = left + ((kHalfWidth - fit_w) / 2 & ~1);
    const int y = (kHeight - fit_h) / 2 & ~1;
    const size_t luma = static_cast<size_t>(width) * height;
    const uint8_t* u = i420.data() + luma;
    const uint8_t* v = u + luma / 4;
    libyuv::I420Scale(i420.data(), width, u, width / 2, v, width / 2, width, height,
                      canvas->data[0] + y * canvas->linesize[0] + x, canvas->linesize[0],
                      canvas->data[1] + y / 2 * canvas->linesize[1] + x / 2, canvas->linesize[1],
                      canvas->data[2] + y / 2 * canvas->linesize[2] + x / 2, canvas->linesize[2], fit_w, fit_h,
                      libyuv::kFilterBox);
  }

  // Sends one frame (or, with null, the end) through an encoder into the file.
  bool Write(AVCodecContext* encoder, AVStream* to, AVFrame* frame) {
    if (avcodec_send_frame(encoder, frame) < 0) return false;
    for (;;) {
      const int rc = avcodec_receive_packet(encoder, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
      if (rc < 0) return false;
      // avformat_write_header may replace the stream's time base, so timestamps are converted to
      // the one in force. If that is 1/15360, picture 3 at 15 a second becomes 3072.
      av_packet_rescale_ts(packet, encoder->time_base, to->time_base);
      packet->stream_index = to->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
    // Output is buffered, so a failed write, as on a full disk, may show only in the error field
    // of |pb|.
    return format->pb->error >= 0;
  }

  bool WritePicture(AVFrame* frame) { return Write(codec, stream, frame); }

  // Ends the file: what the encoders still hold, the index.
  bool Close() {
    bool ok = WritePicture(nullptr);
    // The call stands before "&& ok" so that it runs even after an earlier failure; the steps
    // below do the same.
    ok = Write(sound, sound_stream, nullptr) && ok;
    if (header_written) ok = av_write_trailer(format) >= 0 && ok;
    header_written = false;
    if (format->pb) {
      avio_flush(format->pb);
      ok = format->pb->error >= 0 && ok;
      ok = avio_closep(&format->pb) >= 0 && ok;
    }
    return ok;
  }
};

std::unique_ptr<CallRecorder> CallRecorder::Start(const std::string& path, std::function<void()> on_failed,
                                                  std::string* why) {
  std::unique_ptr<CallRecorder> recorder(new CallRecorder());
  recorder->path_ = path;
  recorder->on_failed_ = std::move(on_failed);
  recorder->encoder_ = std::make_unique<Encoder>();
  if (path.empty()) {
    *why = "no file";
    return nullptr;
  }
  if (!recorder->encoder_->Open(path, why)) return nullptr;
  recorder->started_ms_ = WallClockMs();
  // Set before the thread starts, because Run and SoundClock measure from it. The wall clock time
  // above is only for reporting, as that clock can be changed during a call.
  recorder->started_ = std::chrono::steady_clock::now();
  recorder->thread_ = std::thread([r = recorder.get()] { r->Run(); });
  return recorder;
}

// A std::thread destroyed while joinable ends the program, and this one uses the recorder through
// a bare pointer, so it must be joined first.
CallRecorder::~CallRecorder() {
  if (!finished_ && thread_.joinable()) Finish();
}

void CallRecorder::Add(Picture* picture, const uint8_t* i420, int width, int height) {
  if (!i420 || width < 2 || height < 2 || width % 2 || height % 2) return;
  const size_t size = static_cast<size_t>(width) * height * 3 / 2;
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces a picture not yet drawn, so a slow encoder skips pictures instead of piling them up.
  picture->i420.assign(i420, i420 + size);
  picture->width = width;
  picture->height = height;
  picture->fresh = true;
}

bool CallRecorder::AddLocalSound(const int16_t* pcm, size_t samples, int sample_rate) {
  uint32_t seq;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seq = local_seq_++;
  }
  return AddSound(0, seq, pcm, samples, sample_rate);
}

bool CallRecorder::AddSound(int side, uint32_t seq, const int16_t* pcm, size_t samples, int sample_rate) {
  if (!pcm || sample_rate != kSoundRate) return false;
  bool stopping;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sound_.Add(side, seq, pcm, samples, SoundClock());
    stopping = stop_;
  }
  if (stopping) wake_.notify_all();  // the stop may be waiting for this
  return true;
}

int64_t CallRecorder::SoundClock() const {
  const auto elapsed = std::chrono::steady_clock::now() - started_;
  // Multiplied before dividing to keep the fraction: 2.5 s is 2500000 * 48000 / 1000000 = 120000
  // samples.
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() * kSoundRate / 1000000;
}

int64_t CallRecorder::ElapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count();
}

void CallRecorder::WaitForSound(int64_t until) {
  // For a stop at sample 120000 the deadline is 120000 + 24000 samples, or 3 s after the start,
  // which is 500 ms past the stop. A deadline already past ends the wait at once.
  const auto deadline = started_ + std::chrono::microseconds((until + kSoundDelay) * 1000000 / kSoundRate);
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_until(lock, deadline, [this, until] { return sound_.Reached(until); });
}

bool CallRecorder::EncodeSound(int64_t until, bool last) {
  const int64_t frame = encoder_->sound->frame_size;
  std::vector<float> mix;
  int64_t from;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    from = sound_.taken();
    // During the first 500 ms |until| is negative, hence the floor of 0. With 1024-sample frames,
    // 3200 samples due give 3072 now and leave 128 for the next call; with |last| they are rounded
    // up to 4096.
    int64_t count = std::max<int64_t>(0, until - from);
    count = last ? (count + frame - 1) / frame * frame : count / frame * frame;
    sound_.Take(from + count, &mix);
  }
  for (size_t at = 0; at + frame <= mix.size(); at += frame) {
    if (!encoder_->WriteSound(mix.data() + at, from + static_cast<int64_t>(at))) return false;
  }
  sound_samples_ = from + static_cast<int64_t>(mix.size());
  return true;
}

void CallRecorder::Compose() {
  Picture* sides[2] = {&local_, &remote_};
  for (int side = 0; side < 2; ++side) {
    Picture taken;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!sides[side]->fresh) continue;
      // Moving the buffer keeps the lock short, and the scaling runs without it. A side with no
      // new picture keeps its pixels on the canvas.
      taken = std::move(*sides[side]);
      *sides[side] = Picture();
    }
    encoder_->Draw(side, taken.i420, taken.width, taken.height);
  }
}

bool CallRecorder::EncodeFrame(int64_t index) {
  // The encoder may still hold the previous frame's buffers.
  if (av_frame_make_writable(encoder_->canvas) < 0) return false;
  Compose();
  // Counted in fifteenths of a second. A skipped index leaves a gap that the previous picture
  // fills, so frames_ can be less than last_index_ + 1.
  encoder_->canvas->pts = index;
  if (!encoder_->WritePicture(encoder_->canvas)) return false;
  ++frames_;
  last_index_ = index;
  return true;
}

void CallRecorder::Run() {
  using Clock = std::chrono::steady_clock;
  const auto start = started_;
  const auto period = std::chrono::microseconds(1000000 / kFramesPerSecond);
  bool ok = true;
  // Due times are counted from the start, so delays do not add up. If 900 ms have passed once
  // picture 10 is encoded, 900000 / 66666 gives 13, and pictures 11 and 12 are skipped.
  for (int64_t index = 0;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait_until(lock, start + index * period, [this] { return stop_; });
      if (stop_) break;
    }
    if (!(ok = EncodeSound(SoundClock() - kSoundDelay, false) && EncodeFrame(index))) break;
    // Behind (a busy machine): the next frame is the one due now, so the
    // file's time stays the call's time.
    index = std::max(index + 1, static_cast<int64_t>((Clock::now() - start) / period));
  }
  if (ok) {
    int64_t stop_sample;
    bool wait;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_sample = stop_sample_;
      wait = wait_for_sound_;
    }
    // The last picture lasts until the stop.
    const int64_t stop_index = stop_sample * kFramesPerSecond / kSoundRate;
    // A stop at sample 120000 falls in picture 37, so one more is encoded if the last was 36. As
    // last_index_ begins at -1, even a recording stopped at once gets picture 0.
    if (stop_index > last_index_) ok = EncodeFrame(stop_index);
    // The sound lasts as long as the pictures, with what was said up to the
    // stop that is still on its way.
    if (wait) WaitForSound(stop_sample);
    // With picture 37 last, the sound runs to 38 * 48000 / 15 = 121600 samples, rounded up to
    // whole encoder frames.
    ok = ok && EncodeSound((last_index_ + 1) * kSoundRate / kFramesPerSecond, true);
  }
  ok = encoder_->Close() && ok;
  status_ = ok ? kEnded : kWriteFailed;
  if (!ok && on_failed_) {
    bool stopping;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping = stop_;
    }
    // Once a stop was asked for, Finish reports the failure in its summary instead. The callback
    // runs without the lock held.
    if (!stopping) on_failed_();
  }
}

CallRecorder::Summary CallRecorder::Finish(bool call_goes_on) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first call fixes the stop time; a later one keeps it, finds no thread to join and
    // returns the same totals. Setting stop_ under the lock means that Run cannot miss the wake
    // between its check and its wait.
    if (!stop_) stop_sample_ = SoundClock();
    stop_ = true;
    wait_for_sound_ = call_goes_on;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  finished_ = true;
  Summary summary;
  summary.status = status_;
  summary.path = path_;
  summary.frames = frames_;
  // Taken from the last picture's place, not from the number encoded: index 37 gives 38 * 1000 /
  // 15 = 2533 ms.
  summary.duration_ms = (last_index_ + 1) * 1000 / kFramesPerSecond;
  summary.sound_ms = sound_samples_ * 1000 / kSoundRate;
  return summary;
}

}  // namespace localcloud
