// The recursive Gaussian's pass over one line, shared by the plain and the
// SSE2 blur: `Ops` supplies a four-channel vector type and its arithmetic,
// so both paths compute the same values in the same order.
#ifndef CAPTURE_GAUSS_LINE_PASS_H_
#define CAPTURE_GAUSS_LINE_PASS_H_

#include <stddef.h>

#include "capture/image_filters.h"

namespace gauss_internal {

// Causal pass forward, then the anti-causal pass backward adding to it;
// edge samples repeat beyond the line's ends.
template <class Ops, class Load, class Store>
inline void GaussLine(const Ops& ops, int n, typename Ops::Vec* causal, Load load, Store store) {
  typedef typename Ops::Vec Vec;
  Vec xp = load(0);
  Vec yp = ops.Mul(ops.coefp, xp);
  Vec yb = yp;
  for (int i = 0; i < n; ++i) {
    const Vec x = load(i);
    const Vec y = ops.Sub(ops.Add(ops.Mul(ops.a0, x), ops.Mul(ops.a1, xp)),
                          ops.Add(ops.Mul(ops.b1, yp), ops.Mul(ops.b2, yb)));
    causal[i] = y;
    xp = x;
    yb = yp;
    yp = y;
  }
  Vec xn = load(n - 1);
  Vec xa = xn;
  Vec yn = ops.Mul(ops.coefn, xn);
  Vec ya = yn;
  for (int i = n - 1; i >= 0; --i) {
    const Vec y = ops.Sub(ops.Add(ops.Mul(ops.a2, xn), ops.Mul(ops.a3, xa)),
                          ops.Add(ops.Mul(ops.b1, yn), ops.Mul(ops.b2, ya)));
    xa = xn;
    xn = load(i);
    ya = yn;
    yn = y;
    store(i, ops.Add(causal[i], y));
  }
}

// The same pass over four lines at once (lines k = 0..3, `causal` holding
// four entries per position): four independent recurrences hide each
// other's latency, and four neighbouring columns share their cache lines.
template <class Ops, class Load, class Store>
inline void GaussLines4(const Ops& ops, int n, typename Ops::Vec* causal, Load load, Store store) {
  typedef typename Ops::Vec Vec;
  Vec xp[4], yp[4], yb[4];
  for (int k = 0; k < 4; ++k) {
    xp[k] = load(k, 0);
    yp[k] = ops.Mul(ops.coefp, xp[k]);
    yb[k] = yp[k];
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 4; ++k) {
      const Vec x = load(k, i);
      const Vec y = ops.Sub(ops.Add(ops.Mul(ops.a0, x), ops.Mul(ops.a1, xp[k])),
                            ops.Add(ops.Mul(ops.b1, yp[k]), ops.Mul(ops.b2, yb[k])));
      causal[i * 4 + k] = y;
      xp[k] = x;
      yb[k] = yp[k];
      yp[k] = y;
    }
  }
  Vec xn[4], xa[4], yn[4], ya[4];
  for (int k = 0; k < 4; ++k) {
    xn[k] = load(k, n - 1);
    xa[k] = xn[k];
    yn[k] = ops.Mul(ops.coefn, xn[k]);
    ya[k] = yn[k];
  }
  for (int i = n - 1; i >= 0; --i) {
    for (int k = 0; k < 4; ++k) {
      const Vec y = ops.Sub(ops.Add(ops.Mul(ops.a2, xn[k]), ops.Mul(ops.a3, xa[k])),
                            ops.Add(ops.Mul(ops.b1, yn[k]), ops.Mul(ops.b2, ya[k])));
      xa[k] = xn[k];
      xn[k] = load(k, i);
      ya[k] = yn[k];
      yn[k] = y;
      store(k, i, ops.Add(causal[i * 4 + k], y));
    }
  }
}

// Both passes over a picture: rows from bytes into the float image, then
// columns from the float image into bytes.
bool GaussBlurPlain(int width, int height, int stride, const GaussCoefficients& c, const uint8_t* source,
                    uint8_t* destination, float* image, void* line);
bool GaussBlurSse2(int width, int height, int stride, const GaussCoefficients& c, const uint8_t* source,
                   uint8_t* destination, float* image, void* line);

inline uint8_t ClampToByte(int value) {
  return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

}  // namespace gauss_internal

#endif  // CAPTURE_GAUSS_LINE_PASS_H_
