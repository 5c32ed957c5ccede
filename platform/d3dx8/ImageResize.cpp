// Resampling of ARGB pictures and mip level generation.
#include <algorithm>
#include <cmath>

#include "Image.h"

namespace zimg {

namespace {

// The index has already been brought into the source by Address or the clamp, so Resize uses it
// without a bounds check.
struct Tap {
  int index;
  float weight;
};

// The taps of every output position along one axis, weights normalised to sum 1.
struct AxisTaps {
  std::vector<int> start;  // first tap of output i in `taps`; start[n] = taps.size()
  std::vector<Tap> taps;
};

// Maps a position outside 0..n-1 back inside. For n = 4, mirrored, -1 gives m = 7 and so 0, while
// 4 gives 3; without mirroring the axis repeats, so -1 gives 3 and 4 gives 0. n must be above
// zero.
int Address(int j, int n, bool mirror) {
  if (mirror) {
    const int period = 2 * n;
    int m = j % period;
    if (m < 0) m += period;
    return m < n ? m : period - 1 - m;
  }
  int m = j % n;
  return m < 0 ? m + n : m;
}

AxisTaps BuildTaps(int src, int dst, ResizeFilter filter, bool mirror) {
  AxisTaps axis;
  axis.start.reserve(dst + 1);
  const double ratio = double(src) / double(dst);
  for (int i = 0; i < dst; ++i) {
    axis.start.push_back(static_cast<int>(axis.taps.size()));
    // Output pixel centres mapped to source coordinates, where pixel j has its centre at j.
    // Reducing 4 to 2 has ratio 2, so output 0 lies at 0.5, midway between pixels 0 and 1.
    const double centre = (i + 0.5) * ratio - 0.5;
    const size_t first = axis.taps.size();
    if (filter == ResizeFilter::Point) {
      // Reducing 4 to 2 picks pixels 1 and 3. The clamp below keeps a product rounded up to src
      // inside the source.
      int j = static_cast<int>(std::floor((i + 0.5) * ratio));
      axis.taps.push_back({std::min(j, src - 1), 1.f});
      continue;
    }
    // Linear keeps its reach of one pixel however strong the reduction, so it can pass over source
    // pixels; triangle and box widen with the ratio to cover them. The lower bounds keep at least
    // one pixel in reach when enlarging.
    double radius;
    if (filter == ResizeFilter::Linear)
      radius = 1.0;
    else if (filter == ResizeFilter::Triangle)
      radius = std::max(1.0, ratio);
    else
      radius = std::max(0.5, ratio / 2);
    double total = 0;
    // The range is a little generous; candidates that do not really overlap are dropped by the
    // weight test. Box from 5 to 2, output 0: centre 0.75, radius 1.25, j from -1 to 2 with
    // overlaps 0, 1, 1 and 0.5, which normalise to 0.4, 0.4 and 0.2.
    const int lo = static_cast<int>(std::ceil(centre - radius - 0.5));
    const int hi = static_cast<int>(std::floor(centre + radius + 0.5));
    for (int j = lo; j <= hi; ++j) {
      double w;
      if (filter == ResizeFilter::Box) {
        // Overlap of the source pixel's extent with the output pixel's footprint.
        w = std::min(j + 0.5, centre + radius) - std::max(j - 0.5, centre - radius);
      } else {
        w = 1.0 - std::fabs(j - centre) / radius;
      }
      if (w <= 1e-9) continue;
      // Near the borders j may lie outside the source. Enlarging 2 to 4 with linear, output 0 has
      // its centre at -0.25: j = -1 weighs 0.25 and becomes pixel 1, or pixel 0 when mirrored. An
      // index may occur twice; its weights simply add up.
      axis.taps.push_back({Address(j, src, mirror), static_cast<float>(w)});
      total += w;
    }
    for (size_t t = first; t < axis.taps.size(); ++t)
      axis.taps[t].weight = static_cast<float>(axis.taps[t].weight / total);
  }
  // Closing entry, so that start[i + 1] also bounds the taps of the last output.
  axis.start.push_back(static_cast<int>(axis.taps.size()));
  return axis;
}

// Channel k sits in byte k, matching how Resize takes pixels apart. Adding 0.5 before the floor
// rounds to nearest, and the clamp keeps a channel from spilling into its neighbour.
uint32_t Pack(const float c[4]) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const float v = std::floor(c[k] + 0.5f);
    out |= uint32_t(std::clamp(v, 0.f, 255.f)) << (8 * k);
  }
  return out;
}

}  // namespace

ArgbImage Resize(const ArgbImage& source, int width, int height, const ResizeOptions& options) {
  ArgbImage out;
  out.width = width;
  out.height = height;
  out.pixels.assign(static_cast<size_t>(width) * height, 0);
  if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) return out;
  // No scaling: the overlapping top left part is copied and whatever lies beyond the source stays
  // 0.
  if (options.filter == ResizeFilter::None) {
    for (int y = 0; y < std::min(height, source.height); ++y)
      std::copy_n(source.pixels.begin() + static_cast<size_t>(y) * source.width,
                  std::min(width, source.width),
                  out.pixels.begin() + static_cast<size_t>(y) * width);
    return out;
  }
  if (width == source.width && height == source.height) return source;
  const AxisTaps horizontal = BuildTaps(source.width, width, options.filter, options.mirrorU);
  const AxisTaps vertical = BuildTaps(source.height, height, options.filter, options.mirrorV);

  // Horizontal pass into float channels, then vertical pass into the result.
  std::vector<float> rows(static_cast<size_t>(width) * source.height * 4, 0.f);
  // The intermediate picture has the new width but the old height. It stays in float so that
  // rounding happens just once, in Pack.
  for (int y = 0; y < source.height; ++y) {
    const uint32_t* src = source.pixels.data() + static_cast<size_t>(y) * source.width;
    float* dst = rows.data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x) {
      for (int t = horizontal.start[x]; t < horizontal.start[x + 1]; ++t) {
        const Tap& tap = horizontal.taps[t];
        const uint32_t c = src[tap.index];
        for (int k = 0; k < 4; ++k) dst[x * 4 + k] += tap.weight * float((c >> (8 * k)) & 255);
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float c[4] = {0, 0, 0, 0};
      for (int t = vertical.start[y]; t < vertical.start[y + 1]; ++t) {
        const Tap& tap = vertical.taps[t];
        const float* src = rows.data() + (static_cast<size_t>(tap.index) * width + x) * 4;
        for (int k = 0; k < 4; ++k) c[k] += tap.weight * src[k];
      }
      out.pixels[static_cast<size_t>(y) * width + x] = Pack(c);
    }
  }
  return out;
}

// With an odd side the footprint of an output pixel covers fractions of source pixels, which
// Resize weighs; even sides need just whole-number averages of 2 or 4 pixels.
ArgbImage HalveBox(const ArgbImage& source) {
  const int width = std::max(1, source.width / 2);
  const int height = std::max(1, source.height / 2);
  const bool oddWidth = source.width > 1 && (source.width & 1);
  const bool oddHeight = source.height > 1 && (source.height & 1);
  if (oddWidth || oddHeight) {
    ResizeOptions box;
    box.filter = ResizeFilter::Box;
    return Resize(source, width, height, box);
  }
  ArgbImage out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<size_t>(width) * height);
  // A side of length 1 stays 1 and contributes one pixel, so an 8x1 source averages pairs and
  // count is 2.
  const int spanX = source.width > 1 ? 2 : 1;
  const int spanY = source.height > 1 ? 2 : 1;
  const uint32_t count = uint32_t(spanX * spanY);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < spanY; ++dy)
        for (int dx = 0; dx < spanX; ++dx) {
          const uint32_t c =
              source.pixels[static_cast<size_t>(y * spanY + dy) * source.width + x * spanX + dx];
          for (int k = 0; k < 4; ++k) sum[k] += (c >> (8 * k)) & 255;
        }
      uint32_t c = 0;
      // Half the count is added to round to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
      for (int k = 0; k < 4; ++k) c |= ((sum[k] + count / 2) / count) << (8 * k);
      out.pixels[static_cast<size_t>(y) * width + x] = c;
    }
  }
  return out;
}

}  // namespace zimg
