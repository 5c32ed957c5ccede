// Recognising an image file by its content and handing it to the decoder of its kind.
#include <algorithm>

#include "Image.h"
#include "ImageBytes.h"

namespace zimg {

// Chooses a decoder from the leading bytes of a file and passes the unchanged buffer to it. Fixed
// signatures are tried first, and the TGA header check comes last because it rests on plausible
// fields rather than on a signature. A match is no proof that the file is whole.
FileType SniffFileType(const uint8_t* data, size_t size) {
  if (!data) return FileType::Unknown;
  // The size is tested before the bytes in each condition, so a short buffer falls through to the
  // next test without being read past its end.
  if (size >= 4 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ')
    return FileType::Dds;
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::equal(kPng, kPng + 8, data)) return FileType::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return FileType::Jpeg;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return FileType::Bmp;
  if (LooksLikeTga(data, size)) return FileType::Tga;
  return FileType::Unknown;
}

DecodeResult DecodeImage(const uint8_t* data, size_t size, Image& out) {
  out = Image();
  switch (SniffFileType(data, size)) {
    case FileType::Dds:
      return DecodeDds(data, size, out);
    case FileType::Png:
      return DecodePng(data, size, out);
    case FileType::Jpeg:
      return DecodeJpeg(data, size, out);
    case FileType::Bmp:
      return DecodeBmp(data, size, out);
    case FileType::Tga:
      return DecodeTga(data, size, out);
    case FileType::Unknown:
      break;
  }
  return Invalid("unrecognised image file");
}

}  // namespace zimg
