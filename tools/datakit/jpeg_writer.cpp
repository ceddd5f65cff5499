// JPEG pictures through libjpeg's compressor into memory; see jpeg_writer.h.
#include "datakit/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "datakit/datakit.h"

namespace kvz::datakit {

namespace {

// The libjpeg error manager must stay the first member: ErrorExit gets only a pointer to it and
// casts that back to the whole struct to reach the jump buffer.
struct ErrorJump {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that this handler does not return; its default one ends the process, whereas
// the jump makes Compress return false.
[[noreturn]] void ErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1); }

// Replaces the default handler, which prints messages to stderr.
void Quiet(j_common_ptr) {}

// The compression itself, with nothing that has a destructor, so the error exit may jump back
// here. The output buffer belongs to the caller (freed with free()).
bool Compress(const JpegFileSpec& spec, const uint8_t* pixels, unsigned char** out, unsigned long* outSize) {
  jpeg_compress_struct cinfo;
  ErrorJump errors;
  // jpeg_std_error fills in every handler, so the two replacements must come after it.
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = ErrorExit;
  errors.pub.output_message = Quiet;
  // The first pass gets 0 and goes on; a jump from ErrorExit arrives here with 1.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // MakeJpeg passes a null buffer, which tells libjpeg to allocate one and enlarge it as needed.
  jpeg_mem_dest(&cinfo, out, outSize);
  cinfo.image_width = static_cast<JDIMENSION>(spec.width);
  cinfo.image_height = static_cast<JDIMENSION>(spec.height);
  cinfo.input_components = spec.components;
  cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; quality, density and
  // progression follow because this call would overwrite them.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, spec.quality, TRUE);
  cinfo.write_JFIF_header = TRUE;
  cinfo.density_unit = spec.densityUnit;
  cinfo.X_density = spec.xDensity;
  cinfo.Y_density = spec.yDensity;
  if (spec.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const size_t rowBytes = static_cast<size_t>(spec.width) * static_cast<size_t>(spec.components);
  // jpeg_write_scanlines advances next_scanline itself, so the loop has no counter of its own.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + rowBytes * cinfo.next_scanline);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Writes out the remaining data and stores the final buffer and size in out and outSize.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

// Any refused input or failed compression gives an empty string.
std::string MakeJpeg(const JpegFileSpec& spec, const std::vector<uint8_t>& pixelsTopDown) {
  if (spec.width <= 0 || spec.height <= 0 || spec.width > 65500 || spec.height > 65500) return {};
  if (spec.components != 1 && spec.components != 3) return {};
  const size_t bytes = static_cast<size_t>(spec.width) * static_cast<size_t>(spec.height) *
                       static_cast<size_t>(spec.components);
  // Compress reads rows through a bare pointer, so the size must match exactly; a 4 x 2 picture
  // with 3 components needs 24 bytes.
  if (pixelsTopDown.size() != bytes) return {};
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const bool ok = Compress(spec, pixelsTopDown.data(), &out, &outSize);
  std::string file;
  if (ok && out != nullptr) file.assign(reinterpret_cast<const char*>(out), outSize);
  std::free(out);
  return file;
}

// Red grows from left to right and green from top to bottom, while blue steps at the diagonal, so
// a flipped or swapped picture is easy to tell.
std::vector<uint8_t> JpegTestPicture(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
      // Cross-multiplied to stay in integers; a pixel exactly on the diagonal counts as above it
      // and gets blue 40.
      const bool below = x * height < y * width;  // under the diagonal from top left to bottom right
      // Dividing by width - 1 lets the last column reach 255: a width of 3 gives 0, 127, 255. A
      // width of 1 divides by 1 instead of 0.
      p[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      p[2] = below ? 200 : 40;
    }
  }
  return pixels;
}

}  // namespace kvz::datakit
