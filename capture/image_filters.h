// The screenshot editor's blur and mosaic: plain functions on 32-bit pixel
// buffers (blue, green, red, alpha), bottom-up as the editor's DIB sections
// store them.
#ifndef CAPTURE_IMAGE_FILTERS_H_
#define CAPTURE_IMAGE_FILTERS_H_

#include <stdint.h>

// Coefficients of the recursive Gaussian (after Deriche).
struct GaussCoefficients {
  float a0, a1, a2, a3, b1, b2, coefp, coefn;
};

struct FilterColor {
  uint8_t blue, green, red;
};

GaussCoefficients CalcGaussCoefficients(float sigma);

// Blurs blue, green and red of `source` into `destination` (which may be the
// same buffer; its alpha bytes are kept). Pictures under 16 pixels or one
// pixel wide or high are left alone. False only when memory ran out. Its
// working memory stays with the thread for the next call.
bool GaussBlur(int width, int height, int stride, float sigma, const uint8_t* source,
               uint8_t* destination, bool vectorised);

// Frees the working memory that GaussBlur keeps for the calling thread.
void ReleaseGaussBlurMemory();

// 0 without SSE, 1 SSE, 2 SSE2, 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2.
int GetCpuLevel();

// Replaces the blocks of the top-down rectangle (right and bottom inclusive)
// of a bottom-up width x height picture by their average colour, or, frosted,
// by shades of the rectangle's average that depend on each block's place.
void Mosaic(int width, int height, int left, int top, int right, int bottom, uint8_t* pixels,
            int block_width, int block_height, bool frosted);

// The average colour of a block whose first memory row starts at `first`,
// sampling every `step`th row and column.
void BlockAverage(FilterColor& color, int image_width, int block_width, int block_height,
                  const uint8_t* first, int step);

// Three quarters of each channel plus a random amount up to 21.25 drawn from
// the thread's generator seeded with `seed`.
FilterColor JitterColor(FilterColor color, int seed);

#endif  // CAPTURE_IMAGE_FILTERS_H_
