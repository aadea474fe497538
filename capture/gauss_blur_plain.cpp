// The blur's plain path, for processors without SSE2. Built without the
// compiler's vectoriser so it stays the scalar reference it is meant to be.
#include "capture/gauss_line_pass.h"

namespace gauss_internal {

namespace {

// GaussLine finds its arithmetic through these names; the coefficients stay single floats because
// Mul applies one to all four channels.
struct PlainOps {
  struct Vec {
    float v[4];
  };
  explicit PlainOps(const GaussCoefficients& c)
      : a0(c.a0), a1(c.a1), a2(c.a2), a3(c.a3), b1(c.b1), b2(c.b2), coefp(c.coefp), coefn(c.coefn) {}
  static Vec Mul(float k, const Vec& x) { return Vec{{k * x.v[0], k * x.v[1], k * x.v[2], k * x.v[3]}}; }
  static Vec Add(const Vec& x, const Vec& y) {
    return Vec{{x.v[0] + y.v[0], x.v[1] + y.v[1], x.v[2] + y.v[2], x.v[3] + y.v[3]}};
  }
  static Vec Sub(const Vec& x, const Vec& y) {
    return Vec{{x.v[0] - y.v[0], x.v[1] - y.v[1], x.v[2] - y.v[2], x.v[3] - y.v[3]}};
  }
  float a0, a1, a2, a3, b1, b2, coefp, coefn;
};

}  // namespace

// `line` must hold as many Vecs as the longer side has pixels, and `image` four floats for each
// pixel, packed without row padding. The rows are all read before the first column is written,
// which is what lets source and destination be one buffer.
bool GaussBlurPlain(int width, int height, int stride, const GaussCoefficients& c, const uint8_t* source,
                    uint8_t* destination, float* image, void* line) {
  const PlainOps ops(c);
  PlainOps::Vec* causal = static_cast<PlainOps::Vec*>(line);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = source + static_cast<ptrdiff_t>(y) * stride;
    float* out = image + static_cast<ptrdiff_t>(y) * width * 4;
    GaussLine(
        ops, width, causal,
        [row](int i) {
          const uint8_t* p = row + i * 4;
          return PlainOps::Vec{{float(p[0]), float(p[1]), float(p[2]), float(p[3])}};
        },
        [out](int i, const PlainOps::Vec& v) {
          for (int k = 0; k < 4; ++k) out[i * 4 + k] = v.v[k];
        });
  }
  // One row down in the float image is width * 4 floats; `stride` counts bytes and belongs to the
  // byte buffers only.
  const ptrdiff_t column_step = static_cast<ptrdiff_t>(width) * 4;
  for (int x = 0; x < width; ++x) {
    const float* column = image + x * 4;
    uint8_t* out = destination + x * 4;
    GaussLine(
        ops, height, causal,
        [column, column_step](int i) {
          const float* p = column + i * column_step;
          return PlainOps::Vec{{p[0], p[1], p[2], p[3]}};
        },
        [out, stride](int i, const PlainOps::Vec& v) {
          uint8_t* p = out + static_cast<ptrdiff_t>(i) * stride;
          // The cast drops the fraction before the clamp, so 254.9 becomes 254 and 260.3 becomes
          // 255. The fourth byte is not written, so the destination keeps its alpha.
          p[0] = ClampToByte(static_cast<int>(v.v[0]));
          p[1] = ClampToByte(static_cast<int>(v.v[1]));
          p[2] = ClampToByte(static_cast<int>(v.v[2]));
        });
  }
  return true;
}

}  // namespace gauss_internal
