// JPEG files through libjpeg: decoded straight into 32-bit BGRX pixels. A file that ends
// before its image data does is refused, not padded with grey.
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "Image.h"
#include "ImageBytes.h"

namespace zimg {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  jmp_buf exit;
  bool truncated;
};

void OnError(j_common_ptr info) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
  longjmp(errors->exit, 1);
}

void OnMessage(j_common_ptr info, int level) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(info->err);
  // libjpeg reports a premature end of data as a warning and invents the rest.
  if (level < 0 && errors->base.msg_code == JWRN_JPEG_EOF) errors->truncated = true;
}

// The decoding itself, free of C++ objects with destructors so that the error jump out of
// libjpeg leaves nothing behind. `pixels` is allocated by the caller-supplied callback once
// the size is known.
struct JpegJob {
  const uint8_t* data;
  size_t size;
  int width = 0, height = 0;
  uint8_t* (*allocate)(void* context, int width, int height);
  void* context;
  const char* reason = "";
};

bool RunDecode(JpegJob& job) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  errors.truncated = false;
  if (setjmp(errors.exit)) {
    jpeg_destroy_decompress(&info);
    job.reason = "JPEG data damaged";
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, job.data, static_cast<unsigned long>(job.size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    job.reason = "JPEG header damaged";
    return false;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    job.reason = "CMYK JPEG files are not read";
    return false;
  }
  if (!DimensionsAcceptable(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    job.reason = "JPEG size out of range";
    return false;
  }
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  job.width = int(info.output_width);
  job.height = int(info.output_height);
  uint8_t* pixels = job.allocate(job.context, job.width, job.height);
  while (info.output_scanline < info.output_height && !errors.truncated) {
    JSAMPROW row = pixels + static_cast<size_t>(info.output_scanline) * job.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  if (errors.truncated) {
    jpeg_destroy_decompress(&info);
    job.reason = "JPEG data truncated";
    return false;
  }
  jpeg_finish_decompress(&info);
  const bool truncated = errors.truncated;
  jpeg_destroy_decompress(&info);
  if (truncated) job.reason = "JPEG data truncated";
  return !truncated;
}

}  // namespace

DecodeResult DecodeJpeg(const uint8_t* data, size_t size, Image& out) {
  out = Image();
  if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF)
    return Invalid("not a JPEG file");
  ArgbImage picture;
  JpegJob job;
  job.data = data;
  job.size = size;
  job.context = &picture;
  job.allocate = [](void* context, int width, int height) -> uint8_t* {
    ArgbImage& p = *static_cast<ArgbImage*>(context);
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    return reinterpret_cast<uint8_t*>(p.pixels.data());
  };
  if (!RunDecode(job)) return Invalid(job.reason);
  // BGRX leaves the fourth byte unspecified; the image is opaque.
  for (uint32_t& px : picture.pixels) px |= 0xFF000000u;
  SetSingleArgb(out, std::move(picture), false);
  return {};
}

}  // namespace zimg
