// JPEG to device-independent bitmap over libjpeg; see jpeg_dib.h. Decoder errors come back
// through our own error exit (a jump to the call that raised them), so a corrupt picture fails
// the call and never ends the program.
#include "render/jpeg_dib.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

// The decoder writes colour rows in the bitmap's own blue, green, red order (an extension of
// libjpeg-turbo), so no pass over the pixels swaps them afterwards.
#ifndef JCS_EXTENSIONS
#error "the JPEG library lacks libjpeg-turbo's colour-space extensions (JCS_EXT_BGR)"
#endif

namespace kvz {

// The records JpegDecompressor::State points to. They are not file-local: the state is a member
// class of a class declared in the header, and a field of a file-local type would tie it to
// this one file.
namespace jpeg_detail {

// Attached to the decompressor as its client data.
struct ClientRecord {
  uint32_t dataLength = 0;
  uint32_t handed = 0;  // bytes handed to the decoder so far
  int32_t error = 0;
};

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

}  // namespace jpeg_detail

namespace {

constexpr size_t kSourceBufferBytes = 4096;
// The decoder's own working memory (coefficient buffers of progressive pictures) stays below
// this, so a header announcing a giant picture fails instead of exhausting the machine.
constexpr long kDecoderMemoryLimit = 256L * 1024 * 1024;
// Bitmaps whose size does not fit a signed 32-bit field are refused.
constexpr uint64_t kMaxDibBytes = 0x7FFFFFFFu;

int& LastError() {
  static int error = 0;
  return error;
}

struct MemorySource {
  jpeg_source_mgr pub;
  bool startOfData;
  const uint8_t* readPosition;
  JOCTET* buffer;
};

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<jpeg_detail::ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings and trace lines are not printed.
void OutputMessage(j_common_ptr) {}

jpeg_detail::ClientRecord& Client(j_decompress_ptr cinfo) {
  return *static_cast<jpeg_detail::ClientRecord*>(cinfo->client_data);
}

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<MemorySource*>(cinfo->src)->startOfData = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  MemorySource& src = *reinterpret_cast<MemorySource*>(cinfo->src);
  jpeg_detail::ClientRecord& client = Client(cinfo);
  // The supplied end markers count as handed too, so the count can pass the data's length: what
  // is left is never taken from beyond the data.
  size_t n = client.handed < client.dataLength ? client.dataLength - client.handed : 0;
  if (n > kSourceBufferBytes) n = kSourceBufferBytes;
  if (n > 0) {
    std::memcpy(src.buffer, src.readPosition, n);
    src.readPosition += n;
  } else {
    if (src.startOfData) {
      client.error = kJpegErrorNoData;
      cinfo->err->msg_code = kJpegErrorNoData;
      return FALSE;
    }
    // The data ended early: an end-of-image marker lets the decoder finish what it has.
    src.buffer[0] = 0xFF;
    src.buffer[1] = JPEG_EOI;
    n = 2;
  }
  client.handed += static_cast<uint32_t>(n);
  src.pub.next_input_byte = src.buffer;
  src.pub.bytes_in_buffer = n;
  src.startOfData = false;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  MemorySource& src = *reinterpret_cast<MemorySource*>(cinfo->src);
  while (static_cast<size_t>(count) > src.pub.bytes_in_buffer) {
    count -= static_cast<long>(src.pub.bytes_in_buffer);
    // The source never suspends once data has come; at worst it supplies end markers.
    if (!FillInputBuffer(cinfo)) return;
  }
  src.pub.next_input_byte += count;
  src.pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

}  // namespace

struct JpegDecompressor::State {
  jpeg_decompress_struct cinfo;
  jpeg_detail::ErrorManager* errors = nullptr;
  jpeg_detail::ClientRecord* client = nullptr;
  bool created = false;
  bool started = false;
  uint32_t bitsPerPixel = 0;
  uint32_t rowSize = 0;
  uint32_t paletteEntries = 0;

  State() { std::memset(&cinfo, 0, sizeof cinfo); }
  ~State() { Release(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Runs one library call; false when the library raised an error, whose code then becomes the
  // last error. Nothing with a destructor lives between the jump and its target.
  template <class Call>
  bool Guarded(Call&& call) {
    if (setjmp(errors->jump) != 0) {
      const int code = client->error != 0 ? client->error : errors->pub.msg_code;
      LastError() = code != 0 ? code : JERR_BAD_STATE;
      return false;
    }
    call();
    return true;
  }

  // A non-zero client error becomes the last error: false then.
  bool ClientOk() const {
    if (client->error == 0) return true;
    LastError() = client->error;
    return false;
  }

  // Destroys the decoder (which frees its pools and the source with them) and the records.
  void Release() {
    if (created) jpeg_destroy_decompress(&cinfo);
    created = false;
    started = false;
    std::memset(&cinfo, 0, sizeof cinfo);
    delete client;
    client = nullptr;
    delete errors;
    errors = nullptr;
  }
};

JpegDecompressor::JpegDecompressor() = default;

JpegDecompressor::~JpegDecompressor() {
  if (IsOpen()) JpegClose(*this);
}

bool JpegDecompressor::IsOpen() const { return state_ && state_->created; }
uint32_t JpegDecompressor::OutputWidth() const { return IsOpen() ? state_->cinfo.output_width : 0; }
uint32_t JpegDecompressor::OutputHeight() const { return IsOpen() ? state_->cinfo.output_height : 0; }
uint32_t JpegDecompressor::BitsPerPixel() const { return IsOpen() ? state_->bitsPerPixel : 0; }
uint32_t JpegDecompressor::RowSize() const { return IsOpen() ? state_->rowSize : 0; }
uint32_t JpegDecompressor::PaletteEntries() const { return IsOpen() ? state_->paletteEntries : 0; }

int JpegGetLastError() { return LastError(); }
void JpegSetLastError(int error) { LastError() = error; }

void JpegSetMemorySource(JpegDecompressor& decompressor, const uint8_t* data, uint32_t length) {
  JpegDecompressor::State* s = decompressor.state_.get();
  if (s == nullptr || !s->created) return;
  j_decompress_ptr cinfo = &s->cinfo;
  if (cinfo->src == nullptr) {
    // The records come from the decoder's pool, which reports running out as a decoder error:
    // the source is then not made and the last error says why.
    MemorySource* src = nullptr;
    JOCTET* buffer = nullptr;
    if (!s->Guarded([&] {
          src = static_cast<MemorySource*>(
              (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
          buffer = static_cast<JOCTET*>(
              (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferBytes));
        })) {
      return;
    }
    src->buffer = buffer;
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    cinfo->src = &src->pub;
  }
  auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->startOfData = true;
  src->readPosition = data;
  s->client->dataLength = data != nullptr ? length : 0;
  s->client->handed = 0;
}

int JpegOpenMemory(const uint8_t* data, uint32_t length, JpegDecompressor& decompressor) {
  if (decompressor.IsOpen()) JpegClose(decompressor);
  decompressor.state_ = std::make_unique<JpegDecompressor::State>();
  JpegDecompressor::State& s = *decompressor.state_;
  s.errors = new (std::nothrow) jpeg_detail::ErrorManager();
  s.client = new (std::nothrow) jpeg_detail::ClientRecord();
  if (s.errors == nullptr || s.client == nullptr) {
    s.Release();
    LastError() = kJpegErrorNoMemory;
    return 0;
  }
  j_decompress_ptr cinfo = &s.cinfo;
  cinfo->err = jpeg_std_error(&s.errors->pub);
  s.errors->pub.error_exit = ErrorExit;
  s.errors->pub.output_message = OutputMessage;
  // Set before creation, which clears everything else of the structure.
  if (!s.Guarded([&] { jpeg_create_decompress(cinfo); })) return 0;
  s.created = true;
  cinfo->client_data = s.client;
  cinfo->mem->max_memory_to_use = kDecoderMemoryLimit;
  JpegSetMemorySource(decompressor, data, length);
  if (cinfo->src == nullptr || !s.ClientOk()) return 0;

  if (!s.Guarded([&] { jpeg_read_header(cinfo, TRUE); }) || !s.ClientOk()) return 0;
  // Colour comes out as the bitmap stores it: blue, green, red.
  if (cinfo->out_color_space == JCS_RGB) cinfo->out_color_space = JCS_EXT_BGR;
  boolean started = FALSE;
  if (!s.Guarded([&] { started = jpeg_start_decompress(cinfo); }) || !s.ClientOk()) return 0;
  if (!started) {
    LastError() = kJpegErrorNoData;
    return 0;
  }
  s.started = true;

  const bool colour = cinfo->out_color_space == JCS_EXT_BGR && !cinfo->quantize_colors;
  s.bitsPerPixel = colour ? 24 : 8;
  s.paletteEntries = colour ? 0 : kDibPaletteEntries;
  // A bitmap row holds 1 or 3 bytes a pixel; pictures the decoder gives otherwise (four-channel
  // colour spaces) cannot be shown.
  const uint32_t components = static_cast<uint32_t>(cinfo->output_components);
  if (components != (colour ? 3u : 1u)) {
    LastError() = JERR_CONVERSION_NOTIMPL;
    return 0;
  }
  const uint64_t rowSize = (uint64_t{cinfo->output_width} * components + 3) & ~uint64_t{3};
  const uint64_t total = kDibHeaderBytes + 4ull * s.paletteEntries + rowSize * cinfo->output_height;
  if (total > kMaxDibBytes) {
    LastError() = JERR_IMAGE_TOO_BIG;
    return 0;
  }
  s.rowSize = static_cast<uint32_t>(rowSize);
  return 1;
}

int JpegFillDibHeader(JpegDecompressor& decompressor, uint8_t* header) {
  if (!decompressor.IsOpen() || !decompressor.state_->started) return 0;
  JpegDecompressor::State& s = *decompressor.state_;
  const jpeg_decompress_struct& cinfo = s.cinfo;
  const bool eightBit = s.bitsPerPixel == 8;
  if (eightBit && cinfo.colormap != nullptr && cinfo.actual_number_of_colors > 256) return 0;

  const uint32_t pixelsPerMetreX = cinfo.density_unit == 2 ? 100u * cinfo.X_density : 0u;
  const uint32_t pixelsPerMetreY = cinfo.density_unit == 2 ? 100u * cinfo.Y_density : 0u;
  PutU32(header + 0, kDibHeaderBytes);
  PutU32(header + 4, cinfo.output_width);
  PutU32(header + 8, cinfo.output_height);
  PutU16(header + 12, 1);
  PutU16(header + 14, s.bitsPerPixel);
  PutU32(header + 16, 0);  // no compression
  PutU32(header + 20, 0);  // image size: implied by the rows
  PutU32(header + 24, pixelsPerMetreX);
  PutU32(header + 28, pixelsPerMetreY);
  PutU32(header + 32, eightBit ? kDibPaletteEntries : 0);
  PutU32(header + 36, 0);
  if (!eightBit) return 1;

  uint8_t* palette = header + kDibHeaderBytes;
  const int colours = cinfo.colormap != nullptr ? cinfo.actual_number_of_colors : 0;
  for (int j = 0; j < static_cast<int>(kDibPaletteEntries); ++j) {
    uint8_t* entry = palette + 4 * j;
    uint8_t b = 0, g = 0, r = 0;
    if (cinfo.colormap == nullptr) {
      b = g = r = static_cast<uint8_t>(j);
    } else if (j < colours) {
      if (cinfo.out_color_components >= 3) {
        b = cinfo.colormap[2][j];
        g = cinfo.colormap[1][j];
        r = cinfo.colormap[0][j];
      } else {
        b = g = r = cinfo.colormap[0][j];
      }
    }
    entry[0] = b;
    entry[1] = g;
    entry[2] = r;
    entry[3] = 0;
  }
  return 1;
}

int JpegReadDibPixels(JpegDecompressor& decompressor, uint8_t* pixels) {
  if (!decompressor.IsOpen() || !decompressor.state_->started) return 0;
  JpegDecompressor::State& s = *decompressor.state_;
  j_decompress_ptr cinfo = &s.cinfo;
  const uint32_t height = cinfo->output_height;
  const uint32_t used = cinfo->output_width * static_cast<uint32_t>(cinfo->output_components);
  // As many rows a call as the decoder makes at once (two for pictures whose colour is
  // sampled at half height), each straight into its place in the bottom-up bitmap.
  constexpr int kMaxRowsPerCall = 4;
  const JDIMENSION perCall =
      static_cast<JDIMENSION>(std::clamp(cinfo->rec_outbuf_height, 1, kMaxRowsPerCall));
  while (cinfo->output_scanline < height) {
    const JDIMENSION first = cinfo->output_scanline;
    const JDIMENSION count = std::min<JDIMENSION>(perCall, height - first);
    JSAMPROW rows[kMaxRowsPerCall];
    for (JDIMENSION k = 0; k < count; ++k) {
      rows[k] = pixels + static_cast<size_t>(s.rowSize) * (height - 1 - (first + k));
    }
    JDIMENSION got = 0;
    if (!s.Guarded([&] { got = jpeg_read_scanlines(cinfo, rows, count); }) || !s.ClientOk()) return 0;
    if (got == 0) {
      // Only a suspending source stops the decoder, and ours never does once data came.
      LastError() = kJpegErrorNoData;
      return 0;
    }
    for (JDIMENSION k = 0; k < got; ++k) std::memset(rows[k] + used, 0, s.rowSize - used);
  }
  return 1;
}

int JpegClose(JpegDecompressor& decompressor) {
  if (!decompressor.IsOpen()) {
    decompressor.state_.reset();
    return 1;
  }
  JpegDecompressor::State& s = *decompressor.state_;
  j_decompress_ptr cinfo = &s.cinfo;
  bool ok = true;
  if (s.started && cinfo->output_scanline >= cinfo->output_height) {
    ok = s.Guarded([&] { jpeg_finish_decompress(cinfo); }) && s.ClientOk();
  } else {
    // Not every row was read (a size query, or a failed decode): finishing would be an error.
    jpeg_abort_decompress(cinfo);
  }
  decompressor.state_.reset();
  return ok ? 1 : 0;
}

int JpegGetDibSize(const uint8_t* data, uint32_t length, uint32_t* headerSize, uint32_t* totalSize) {
  JpegDecompressor decompressor;
  if (!JpegOpenMemory(data, length, decompressor)) return 0;
  const uint32_t header = kDibHeaderBytes + 4 * decompressor.PaletteEntries();
  const uint32_t total = header + decompressor.RowSize() * decompressor.OutputHeight();
  if (!JpegClose(decompressor)) return 0;
  if (headerSize) *headerSize = header;
  if (totalSize) *totalSize = total;
  return 1;
}

int JpegDecodeToDib(const uint8_t* data, uint32_t length, uint8_t* header, uint8_t* pixels) {
  JpegDecompressor decompressor;
  if (!JpegOpenMemory(data, length, decompressor)) return 0;
  if (!JpegFillDibHeader(decompressor, header)) return 0;
  if (!JpegReadDibPixels(decompressor, pixels)) return 0;
  return JpegClose(decompressor);
}

}  // namespace kvz
