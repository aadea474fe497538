#include "localcloud/libs/media/vp8_encoder.h"

#include <algorithm>

#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace localcloud::media {

namespace {

constexpr int kMinBitrate = 50 * 1000;
constexpr int kMaxBitrate = 8 * 1000 * 1000;
// Real-time speed: 8 of libvpx's 16 steps. A class sends a camera from
// every speaker's client while it decodes the others; from 6 to 8 the
// encoder takes less time for the same rate and picture quality (the media
// tests' PSNR at the default rate).
constexpr int kCpuUsed = -8;
// A key frame at least this often, so that a receiver that missed a request
// still recovers.
constexpr unsigned kMaxKeyInterval = 300;

int ClampBitrate(int bitrate) { return std::clamp(bitrate, kMinBitrate, kMaxBitrate); }

}  // namespace

struct Vp8Encoder::Context {
  vpx_codec_ctx_t codec{};
  vpx_codec_enc_cfg_t config{};
};

Vp8Encoder::Vp8Encoder() = default;

Vp8Encoder::~Vp8Encoder() { Close(); }

int Vp8Encoder::DefaultBitrate(int width, int height, int fps) {
  const int64_t bits = static_cast<int64_t>(width) * height * std::max(fps, 1) / 10;
  return ClampBitrate(static_cast<int>(std::min<int64_t>(bits, kMaxBitrate)));
}

bool Vp8Encoder::Open(int width, int height, int fps, int bitrate, std::string* why) {
  Close();
  auto context = std::make_unique<Context>();
  vpx_codec_enc_cfg_t& cfg = context->config;
  if (vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
    if (why) *why = "no VP8 encoder";
    return false;
  }
  cfg.g_w = static_cast<unsigned>(width);
  cfg.g_h = static_cast<unsigned>(height);
  cfg.g_timebase = {1, 1000};  // milliseconds
  cfg.g_threads = width * height > 640 * 480 ? 2 : 1;
  cfg.g_lag_in_frames = 0;
  cfg.g_error_resilient = VPX_ERROR_RESILIENT_DEFAULT;
  cfg.g_pass = VPX_RC_ONE_PASS;
  cfg.rc_end_usage = VPX_CBR;
  cfg.rc_target_bitrate = static_cast<unsigned>(ClampBitrate(bitrate) / 1000);
  cfg.rc_min_quantizer = 2;
  cfg.rc_max_quantizer = 56;
  cfg.rc_undershoot_pct = 100;
  cfg.rc_overshoot_pct = 15;
  cfg.rc_buf_initial_sz = 500;
  cfg.rc_buf_optimal_sz = 600;
  cfg.rc_buf_sz = 1000;
  cfg.rc_dropframe_thresh = 0;  // every frame out, so numbers have no holes
  cfg.kf_mode = VPX_KF_AUTO;
  cfg.kf_min_dist = 0;
  cfg.kf_max_dist = kMaxKeyInterval;
  (void)fps;
  if (vpx_codec_enc_init(&context->codec, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK) {
    if (why) *why = std::string("VP8 encoder: ") + vpx_codec_error(&context->codec);
    return false;
  }
  vpx_codec_control(&context->codec, VP8E_SET_CPUUSED, kCpuUsed);
  vpx_codec_control(&context->codec, VP8E_SET_NOISE_SENSITIVITY, 0);
  vpx_codec_control(&context->codec, VP8E_SET_STATIC_THRESHOLD, 1);
  // Key frames may take three times a frame's share, not the whole buffer.
  vpx_codec_control(&context->codec, VP8E_SET_MAX_INTRA_BITRATE_PCT, 300);
  context_ = std::move(context);
  width_ = width;
  height_ = height;
  bitrate_ = ClampBitrate(bitrate);
  first_ms_ = -1;
  last_pts_ = -1;
  return true;
}

bool Vp8Encoder::SetBitrate(int bitrate) {
  if (!context_) return false;
  bitrate = ClampBitrate(bitrate);
  if (bitrate == bitrate_) return true;
  context_->config.rc_target_bitrate = static_cast<unsigned>(bitrate / 1000);
  if (vpx_codec_enc_config_set(&context_->codec, &context_->config) != VPX_CODEC_OK) return false;
  bitrate_ = bitrate;
  return true;
}

bool Vp8Encoder::Encode(const uint8_t* i420, int64_t time_ms, bool force_key, Packet* packet) {
  if (!context_) return false;
  vpx_image_t image;
  if (!vpx_img_wrap(&image, VPX_IMG_FMT_I420, static_cast<unsigned>(width_), static_cast<unsigned>(height_), 1,
                    const_cast<uint8_t*>(i420))) {
    return false;
  }
  if (first_ms_ < 0) first_ms_ = time_ms;
  int64_t pts = time_ms - first_ms_;
  if (pts <= last_pts_) pts = last_pts_ + 1;  // two frames in one millisecond
  const unsigned long duration = last_pts_ < 0 ? 66 : static_cast<unsigned long>(pts - last_pts_);
  last_pts_ = pts;
  if (vpx_codec_encode(&context_->codec, &image, pts, duration, force_key ? VPX_EFLAG_FORCE_KF : 0,
                       VPX_DL_REALTIME) != VPX_CODEC_OK) {
    return false;
  }
  bool got = false;
  vpx_codec_iter_t iter = nullptr;
  while (const vpx_codec_cx_pkt_t* out = vpx_codec_get_cx_data(&context_->codec, &iter)) {
    if (out->kind != VPX_CODEC_CX_FRAME_PKT) continue;
    const auto* bytes = static_cast<const uint8_t*>(out->data.frame.buf);
    packet->bytes.assign(bytes, bytes + out->data.frame.sz);
    packet->key = (out->data.frame.flags & VPX_FRAME_IS_KEY) != 0;
    got = true;
  }
  return got;
}

void Vp8Encoder::Close() {
  if (!context_) return;
  vpx_codec_destroy(&context_->codec);
  context_.reset();
}

}  // namespace localcloud::media
