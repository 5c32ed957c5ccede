// PNG files through libpng: every colour type and bit depth, transparency chunks included,
// expanded to 32-bit BGRA pixels.
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "Image.h"
#include "ImageBytes.h"

namespace zimg {

namespace {

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t offset;
};

// Keeps offset at or below size, so the subtraction cannot wrap. png_error does not return, so a
// request for more bytes than remain never reaches the copy and ends at the setjmp in RunDecode.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  MemoryReader* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (count > reader->size - reader->offset) png_error(png, "PNG data truncated");
  std::memcpy(out, reader->data + reader->offset, count);
  reader->offset += count;
}

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The decoding itself, free of C++ objects with destructors so that libpng's error jump
// leaves nothing behind; the pixel buffer comes from the caller's callback.
struct PngJob {
  const uint8_t* data;
  size_t size;
  uint8_t* (*allocate)(void* context, int width, int height);
  void* context;
  bool alpha = false;
  const char* reason = "";
};

// On false the buffer behind the callback may be partly filled, so the caller must drop it. The
// caller also owns that buffer; only the libpng structures and the row table are released here.
bool RunDecode(PngJob& job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!png) {
    job.reason = "PNG decoder unavailable";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    job.reason = "PNG decoder unavailable";
    return false;
  }
  // Set after setjmp and read in the error branch, so it must be volatile: a plain local changed
  // in between has no defined value after the jump. While it is still null, png_free does nothing.
  png_bytep* volatile rows = nullptr;
  MemoryReader reader{job.data, job.size, 0};
  // Errors raised anywhere below, including by the size and layout checks and by ReadFromMemory,
  // land here and share one reason; the texts passed to png_error are dropped by OnError.
  if (setjmp(png_jmpbuf(png))) {
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    job.reason = "PNG data damaged or truncated";
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_set_user_limits(png, kMaxDimension, kMaxDimension);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!DimensionsAcceptable(width, height)) png_error(png, "size");
  const int colourType = png_get_color_type(png, info);
  // Palette and grey files have no alpha bit in their colour type, so a transparency chunk counts
  // as well.
  job.alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);

  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  png_set_strip_16(png);
  // colourType is still the type stored in the file. Palette images carry the colour bit, so only
  // grey ones are widened here.
  if (!(colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  // Without alpha a pixel would be three bytes; the opaque filler makes it four, as the row table
  // assumes.
  if (!job.alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Checked before anything is written: rows longer than width * 4 bytes would run past the
  // allocated pixels.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4) png_error(png, "layout");

  uint8_t* pixels = job.allocate(job.context, int(width), int(height));
  rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * height));
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + static_cast<size_t>(y) * width * 4;
  png_read_image(png, rows);
  // Reads on to the end chunk, so a file cut off after its pixels is refused too.
  png_read_end(png, nullptr);
  png_free(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

DecodeResult DecodePng(const uint8_t* data, size_t size, Image& out) {
  out = Image();
  // Only looks at the signature. The reader still starts at offset 0, because libpng reads those
  // eight bytes itself.
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return Invalid("not a PNG file");
  ArgbImage picture;
  PngJob job;
  job.data = data;
  job.size = size;
  job.context = &picture;
  job.allocate = [](void* context, int width, int height) -> uint8_t* {
    ArgbImage& p = *static_cast<ArgbImage*>(context);
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, 0);
    return reinterpret_cast<uint8_t*>(p.pixels.data());
  };
  if (!RunDecode(job)) return Invalid(job.reason);
  SetSingleArgb(out, std::move(picture), job.alpha);
  return {};
}

}  // namespace zimg
