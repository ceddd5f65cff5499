// The device-capability cache cr_cache.bin: the driver list written field by field at the
// record sizes the file has always had, and read back only when every record is sound and
// every driver still describes itself as it did when the file was written.
#include <algorithm>
#include <cstring>

#include "base/log_manager.h"
#include "render/byte_fields.h"
#include "render/renderer.h"

namespace kvz {

namespace gfx = platform::gfx;

namespace {

constexpr size_t kDriverRecordBytes = 920;
constexpr size_t kDeviceRecordBytes = 768;
constexpr size_t kPixelFormatRecordBytes = 36;
constexpr size_t kModeRecordBytes = 24;
constexpr size_t kNameBytes = 256;
// A cache asking for more than this is damaged or not ours.
constexpr uint32_t kMaxDrivers = 64;
constexpr uint32_t kMaxDevices = 64;
constexpr uint32_t kMaxListItems = 4096;
constexpr uint32_t kMaxModeSide = 65535;
// The identifier kept beside each driver carries the revision of the record layout in its last
// four bytes, which the identifier's own fields leave unused. A file written with an earlier
// layout under the same version word then no longer matches any driver and is rebuilt as a
// file from another machine is. Revision 1: the device GUID at byte 208 of the device record
// (revision 0 had it 12 bytes further on). Revision 2: the driver named after the display and
// the device after the renderer (a file of revision 1 kept the old names, which the setup sheet
// would have shown on).
constexpr size_t kLayoutRevisionOffset = 1068;
constexpr uint32_t kLayoutRevision = 2;
static_assert(kLayoutRevisionOffset + 4 == gfx::kDeviceIdentifierRecordSize);

class Writer {
 public:
  void U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    out_.append(reinterpret_cast<const char*>(b), 4);
  }
  void Bytes(const uint8_t* p, size_t n) { out_.append(reinterpret_cast<const char*>(p), n); }
  // A NUL-terminated text in a field of fixed size, the rest zero.
  void Text(const std::string& s, size_t field) {
    const size_t n = std::min(s.size(), field - 1);
    out_.append(s.data(), n);
    out_.append(field - n, '\0');
  }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view bytes) : p_(reinterpret_cast<const uint8_t*>(bytes.data())), n_(bytes.size()) {}
  const uint8_t* Take(size_t n) {
    if (n > n_ - pos_) return nullptr;
    const uint8_t* at = p_ + pos_;
    pos_ += n;
    return at;
  }
  bool U32(uint32_t& v) {
    const uint8_t* b = Take(4);
    if (!b) return false;
    v = ByteFields(b, 4).U32(0);
    return true;
  }
  bool Count(uint32_t& v, uint32_t limit) { return U32(v) && v <= limit; }
  bool AtEnd() const { return pos_ == n_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

std::string TextField(const uint8_t* p) {
  // The last byte is taken as the terminator whatever the file holds.
  size_t n = 0;
  while (n < kNameBytes - 1 && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

void WritePixelFormatRecord(Writer& w, const gfx::PixelFormat& pf) {
  uint8_t b[gfx::kPixelFormatRecordSize];
  gfx::WritePixelFormat(pf, b);
  w.Bytes(b, sizeof b);
  w.U32(0);  // the next pointer: no meaning in the file
}

bool ReadPixelFormatRecord(Reader& r, gfx::PixelFormat& pf) {
  const uint8_t* b = r.Take(kPixelFormatRecordBytes);
  if (!b) return false;
  pf = gfx::ReadPixelFormat(b);
  return pf.size == gfx::kPixelFormatRecordSize;
}

// The identifier the driver reports now, as stored with the layout revision; false when the
// driver cannot be asked.
bool CurrentIdentifier(const CrDriverInfo& driver, uint8_t out[gfx::kDeviceIdentifierRecordSize]) {
  gfx::Ref<gfx::DirectDraw> dd;
  if (gfx::Failed(gfx::DirectDrawCreateEx(driver.GuidPointer(), &dd))) return false;
  gfx::DeviceIdentifier id;
  if (gfx::Failed(dd->GetDeviceIdentifier(&id, 0))) return false;
  gfx::WriteDeviceIdentifier(id, out);
  for (size_t i = 0; i < 4; ++i) out[kLayoutRevisionOffset + i] = static_cast<uint8_t>(kLayoutRevision >> (8 * i));
  return true;
}

bool ReadDevice(Reader& r, CrDeviceInfo& d) {
  const uint8_t* rec = r.Take(kDeviceRecordBytes);
  if (!rec) return false;
  d.desc = gfx::ReadDeviceDesc(rec + 12);
  d.name = TextField(rec + 256);
  d.description = TextField(rec + 512);
  uint32_t n = 0;
  if (!r.Count(n, kMaxListItems)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    gfx::PixelFormat pf;
    if (!ReadPixelFormatRecord(r, pf)) return false;
    d.zBufferFormats.push_back(CrPixelFormat::ZBuffer(pf));
  }
  if (!r.Count(n, kMaxListItems)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    gfx::PixelFormat pf;
    if (!ReadPixelFormatRecord(r, pf)) return false;
    d.textureFormats.push_back(CrPixelFormat::Texture(pf));
  }
  if (!r.Count(n, kMaxListItems)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* m = r.Take(kModeRecordBytes);
    if (!m) return false;
    CrDisplayMode mode;
    const ByteFields record(m, kModeRecordBytes);
    const uint32_t width = record.U32(0), height = record.U32(4);
    if (width == 0 || height == 0 || width > kMaxModeSide || height > kMaxModeSide) return false;
    mode.width = static_cast<int32_t>(width);
    mode.height = static_cast<int32_t>(height);
    uint32_t values = 0;
    if (!r.Count(values, kMaxListItems)) return false;
    for (uint32_t k = 0; k < values; ++k) {
      uint32_t v = 0;
      if (!r.U32(v)) return false;
      mode.refreshRates.push_back(v);
    }
    if (!r.Count(values, kMaxListItems)) return false;
    for (uint32_t k = 0; k < values; ++k) {
      uint32_t v = 0;
      if (!r.U32(v)) return false;
      mode.bitDepths.push_back(v);
    }
    d.modes.push_back(std::move(mode));
  }
  return true;
}

bool ReadCache(std::string_view bytes, CrDriverList& list) {
  Reader r(bytes);
  uint32_t version = 0, drivers = 0;
  if (!r.U32(version) || version != kCrCacheVersion) return false;
  if (!r.Count(drivers, kMaxDrivers)) return false;
  for (uint32_t i = 0; i < drivers; ++i) {
    const uint8_t* rec = r.Take(kDriverRecordBytes);
    if (!rec) return false;
    CrDriverInfo d;
    d.guid = gfx::ReadGuid(rec + 8);
    d.hasGuid = ByteFields(rec, kDriverRecordBytes).U32(24) != 0;  // the GUID pointer
    if (!d.hasGuid) d.guid = gfx::Guid{};
    d.caps = gfx::ReadDriverCaps(rec + 28);
    if (d.caps.size != gfx::kDriverCapsRecordSize) return false;
    d.name = TextField(rec + 408);
    d.description = TextField(rec + 664);
    const uint8_t* stored = r.Take(gfx::kDeviceIdentifierRecordSize);
    if (!stored) return false;
    uint8_t now[gfx::kDeviceIdentifierRecordSize];
    if (!CurrentIdentifier(d, now) || std::memcmp(now, stored, sizeof now) != 0) return false;
    uint32_t devices = 0;
    if (!r.Count(devices, kMaxDevices)) return false;
    for (uint32_t k = 0; k < devices; ++k) {
      CrDeviceInfo device;
      if (!ReadDevice(r, device)) return false;
      d.devices.push_back(std::move(device));
    }
    list.push_back(std::move(d));
  }
  return r.AtEnd();
}

}  // namespace

std::string crWriteDriverCache() {
  const CrDriverList& list = Cr().drivers;
  Writer w;
  w.U32(kCrCacheVersion);
  w.U32(static_cast<uint32_t>(list.size()));
  for (const CrDriverInfo& d : list) {
    w.U32(0);  // device list head and next driver: pointers, no meaning in the file
    w.U32(0);
    uint8_t guid[gfx::kGuidRecordSize];
    gfx::WriteGuid(d.hasGuid ? d.guid : gfx::Guid{}, guid);
    w.Bytes(guid, sizeof guid);
    w.U32(d.hasGuid ? 1u : 0u);  // the GUID pointer: set when the driver has a GUID
    uint8_t caps[gfx::kDriverCapsRecordSize];
    gfx::WriteDriverCaps(d.caps, caps);
    w.Bytes(caps, sizeof caps);
    w.Text(d.name, kNameBytes);
    w.Text(d.description, kNameBytes);
    uint8_t id[gfx::kDeviceIdentifierRecordSize] = {};
    CurrentIdentifier(d, id);
    w.Bytes(id, sizeof id);
    w.U32(static_cast<uint32_t>(d.devices.size()));
    for (const CrDeviceInfo& dev : d.devices) {
      w.U32(0);
      w.U32(0);
      w.U32(0);
      uint8_t desc[gfx::kDeviceDescRecordSize];
      gfx::WriteDeviceDesc(dev.desc, desc);
      w.Bytes(desc, sizeof desc);
      w.U32(0);
      w.U32(0);
      w.Text(dev.name, kNameBytes);
      w.Text(dev.description, kNameBytes);
      w.U32(static_cast<uint32_t>(dev.zBufferFormats.size()));
      for (const CrPixelFormat& f : dev.zBufferFormats) WritePixelFormatRecord(w, f.format);
      w.U32(static_cast<uint32_t>(dev.textureFormats.size()));
      for (const CrPixelFormat& f : dev.textureFormats) WritePixelFormatRecord(w, f.format);
      w.U32(static_cast<uint32_t>(dev.modes.size()));
      for (const CrDisplayMode& m : dev.modes) {
        w.U32(static_cast<uint32_t>(m.width));
        w.U32(static_cast<uint32_t>(m.height));
        for (int i = 0; i < 4; ++i) w.U32(0);  // list heads, next mode, owner
        w.U32(static_cast<uint32_t>(m.refreshRates.size()));
        for (uint32_t v : m.refreshRates) w.U32(v);
        w.U32(static_cast<uint32_t>(m.bitDepths.size()));
        for (uint32_t v : m.bitDepths) w.U32(v);
      }
    }
  }
  return std::move(w.out());
}

bool crReadDriverCache(std::string_view bytes) {
  CrContext& c = Cr();
  crFreeDriverList();
  CrDriverList list;
  if (!ReadCache(bytes, list)) {
    LogGeneral("crReadDriverCache: %s is out of date or damaged, enumerating again\n", kCrCacheFile);
    return false;
  }
  c.drivers = std::move(list);
  return true;
}

}  // namespace kvz
