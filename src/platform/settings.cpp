// The settings store: the registry's typed values kept in one text file per root, loaded once,
// written whole and atomically after every change.
//
// File format (UTF-8 agnostic: any byte may appear in a name or value, escaped):
//   # a comment line
//   [Software\Tessmoor\Korvane-Vrel-Demo\Settings]
//   dword "RunWindowed" = 1
//   string "GraphicsMode" = "800x600"
// Inside [...] and "..." the bytes below 0x20, from 0x7F up, and % " [ ] are written as %HH.
// Numbers are unsigned decimal. Blank lines are ignored, a line may end in "\r\n". A later value
// of the same name (compared case-insensitively) replaces an earlier one, and a repeated
// section continues the first. Any other line is malformed: it is skipped (and so are the values
// after a malformed section line, which belong to no known key) and reported, and the others
// are kept. Before the store rewrites a file that had such lines, or that it could not read, it
// keeps the old file under the next free name "<file>.damaged.<n>".
//
// This layer logs nothing itself: what it found wrong is handed to its caller
// (TakeSettingsReports), which logs it.
#include "platform/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/sys.h"

namespace kvz::platform {

// ---------------------------------------------------------------- document look-ups

SettingsKeyData* SettingsDocument::FindKey(std::string_view path) {
  for (SettingsKeyData& k : keys) {
    if (EqualsI(k.path, path)) return &k;
  }
  return nullptr;
}

const SettingsKeyData* SettingsDocument::FindKey(std::string_view path) const {
  return const_cast<SettingsDocument*>(this)->FindKey(path);
}

SettingsValue* SettingsDocument::FindValue(SettingsKeyData& key, std::string_view name) {
  for (SettingsValue& v : key.values) {
    if (EqualsI(v.name, name)) return &v;
  }
  return nullptr;
}

const SettingsValue* SettingsDocument::FindValue(const SettingsKeyData& key, std::string_view name) {
  return FindValue(const_cast<SettingsKeyData&>(key), name);
}

namespace {

// ---------------------------------------------------------------- escaping

bool NeedsEscape(unsigned char c) {
  return c < 0x20 || c >= 0x7F || c == '%' || c == '"' || c == '[' || c == ']';
}

void AppendEscaped(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes an escaped field; false on a raw byte that should have been escaped or a bad %HH.
bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    auto c = static_cast<unsigned char>(field[i]);
    if (c == '%') {
      if (i + 2 >= field.size()) return false;
      int hi = HexDigit(field[i + 1]);
      int lo = HexDigit(field[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (NeedsEscape(c)) {
      return false;
    } else {
      out += static_cast<char>(c);
    }
  }
  return true;
}

// Stores a value in a key: a value of the same name (compared case-insensitively) is replaced,
// and the name keeps its first spelling, as in the registry.
void PutValue(SettingsKeyData& key, SettingsValue value) {
  if (SettingsValue* old = SettingsDocument::FindValue(key, value.name)) {
    value.name = std::move(old->name);
    *old = std::move(value);
  } else {
    key.values.push_back(std::move(value));
  }
}

// ---------------------------------------------------------------- line parsing

class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}
  void SkipBlanks() {
    while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == line_.size();
  }
  bool Expect(char c) {
    SkipBlanks();
    if (pos_ < line_.size() && line_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::string_view Word() {
    SkipBlanks();
    size_t start = pos_;
    while (pos_ < line_.size() && line_[pos_] >= 'a' && line_[pos_] <= 'z') ++pos_;
    return line_.substr(start, pos_ - start);
  }
  // A quoted, escaped field.
  bool Quoted(std::string& out) {
    if (!Expect('"')) return false;
    size_t end = line_.find('"', pos_);
    if (end == std::string_view::npos) return false;
    std::string_view raw = line_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return Unescape(raw, out);
  }
  bool Number(uint32_t& out) {
    SkipBlanks();
    size_t start = pos_;
    uint64_t value = 0;
    while (pos_ < line_.size() && line_[pos_] >= '0' && line_[pos_] <= '9') {
      value = value * 10 + static_cast<uint64_t>(line_[pos_] - '0');
      if (value > 0xFFFFFFFFull) return false;
      ++pos_;
    }
    if (pos_ == start) return false;
    out = static_cast<uint32_t>(value);
    return true;
  }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

// The first fault of a line, or null when it is a well-formed line. A section line sets
// `current` (null when the section line itself is malformed); a value line is stored in it.
const char* ParseLine(std::string_view line, SettingsDocument& document, SettingsKeyData*& current) {
  LineReader r(line);
  if (r.AtEnd()) return nullptr;
  if (r.Expect('#')) return nullptr;
  if (r.Expect('[')) {
    // Values after a malformed section line belong to no known key, so they are skipped too.
    current = nullptr;
    if (line.back() != ']') return "section without ']'";
    size_t open = line.find('[');
    std::string path;
    if (!Unescape(line.substr(open + 1, line.size() - open - 2), path)) return "bad character in key path";
    if (path.empty()) return "empty key path";
    current = document.FindKey(path);
    if (!current) {
      document.keys.push_back(SettingsKeyData{path, {}});
      current = &document.keys.back();
    }
    return nullptr;
  }
  std::string_view word = r.Word();
  uint32_t type;
  if (word == "dword") {
    type = kSettingDword;
  } else if (word == "string") {
    type = kSettingString;
  } else {
    return "unknown line";
  }
  if (!current) return "value outside a key";
  SettingsValue value;
  value.type = type;
  if (!r.Quoted(value.name)) return "bad value name";
  if (!r.Expect('=')) return "'=' expected";
  if (type == kSettingDword) {
    if (!r.Number(value.number)) return "bad number";
  } else if (!r.Quoted(value.text)) {
    return "bad string";
  }
  if (!r.AtEnd()) return "text after the value";
  PutValue(*current, std::move(value));
  return nullptr;
}

bool ParseInto(std::string_view text, SettingsDocument& document, std::vector<std::string>* skipped) {
  if (text.size() > kMaxSettingsFileSize) {
    if (skipped) skipped->push_back("larger than " + std::to_string(kMaxSettingsFileSize) + " bytes");
    return false;
  }
  SettingsKeyData* current = nullptr;
  size_t lineNumber = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (const char* fault = ParseLine(line, document, current); fault && skipped) {
      skipped->push_back("line " + std::to_string(lineNumber) + ": " + fault);
    }
  }
  return true;
}

// ---------------------------------------------------------------- the store

struct RootState {
  bool loaded = false;
  bool damaged = false;  // the file on disk was not read whole: keep it before rewriting it
  std::string file;
  SettingsDocument document;
};

struct OpenKey {
  SettingsRoot root;
  std::string path;
};

struct Store {
  RootState roots[2];
  std::map<SettingsHandle, OpenKey> handles;
  SettingsHandle next = 1;
  std::vector<std::string> reports;  // for the caller, until it takes them
};

Store& TheStore() {
  static Store store;
  return store;
}

void Report(std::string text) { TheStore().reports.push_back(std::move(text)); }

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

bool ValidRoot(SettingsRoot root) { return root == kSettingsCurrentUser || root == kSettingsLocalMachine; }

RootState& LoadRoot(SettingsRoot root) {
  RootState& state = TheStore().roots[root];
  if (state.loaded) return state;
  state = RootState{};
  state.loaded = true;
  state.file = SettingsFilePath(root);
  if (state.file.empty() || !FileExists(state.file)) return state;
  std::string text;
  if (!ReadWholeFile(state.file, text)) {
    state.damaged = true;
    Report("Settings file " + Quote(state.file) + " cannot be read; its values are ignored");
    return state;
  }
  std::vector<std::string> skipped;
  if (!ParseSettingsText(text, state.document, &skipped)) {
    state.damaged = true;
    Report("Settings file " + Quote(state.file) + " is damaged (" + skipped.front() + "); its values are ignored");
    return state;
  }
  for (const std::string& line : skipped) {
    state.damaged = true;
    Report("Settings file " + Quote(state.file) + " " + line + "; the line is skipped");
  }
  return state;
}

// Moves a file to the first free name "<file>.damaged.<n>" without replacing any file there.
bool SetAside(const std::string& file, std::string& aside) {
  for (int n = 1; n < 10000; ++n) {
    aside = file + ".damaged." + std::to_string(n);
    // A hard link is made only where no file of that name exists; then the old name goes.
    if (::link(file.c_str(), aside.c_str()) == 0) return ::unlink(file.c_str()) == 0;
    if (errno == EEXIST) continue;
    // A file system without hard links: rename to a name that does not exist yet.
    if (FileExists(aside) || DirectoryExists(aside)) continue;
    return std::rename(file.c_str(), aside.c_str()) == 0;
  }
  return false;
}

// Writes a root's document. A file that was not read whole is kept aside first, so that what it
// held is not lost to the rewrite.
bool SaveRoot(RootState& state, const SettingsDocument& document) {
  if (state.file.empty()) return false;
  if (!CreateDirectories(SettingsFolder())) return false;
  if (state.damaged && FileExists(state.file)) {
    std::string aside;
    if (!SetAside(state.file, aside)) return false;
    Report("Settings file " + Quote(state.file) + " was kept as " + Quote(aside) + " before it was rewritten");
  }
  state.damaged = false;
  return WriteFileAtomic(state.file, FormatSettingsText(document));
}

const OpenKey* FindHandle(SettingsHandle key) {
  auto it = TheStore().handles.find(key);
  return it == TheStore().handles.end() ? nullptr : &it->second;
}

bool SetValue(SettingsHandle key, SettingsValue value) {
  const OpenKey* open = FindHandle(key);
  if (!open) return false;
  RootState& state = LoadRoot(open->root);
  SettingsDocument changed = state.document;
  SettingsKeyData* data = changed.FindKey(open->path);
  if (!data) {
    changed.keys.push_back(SettingsKeyData{open->path, {}});
    data = &changed.keys.back();
  }
  PutValue(*data, std::move(value));
  if (!SaveRoot(state, changed)) return false;
  state.document = std::move(changed);
  return true;
}

}  // namespace

bool ParseSettingsText(std::string_view text, SettingsDocument& document, std::vector<std::string>* skipped) {
  document.keys.clear();
  SettingsDocument parsed;
  if (!ParseInto(text, parsed, skipped)) return false;
  document = std::move(parsed);
  return true;
}

std::vector<std::string> TakeSettingsReports() {
  std::vector<std::string> reports;
  reports.swap(TheStore().reports);
  return reports;
}

std::string FormatSettingsText(const SettingsDocument& document) {
  std::string out = "# Korvane settings\n";
  for (const SettingsKeyData& key : document.keys) {
    out += '[';
    AppendEscaped(out, key.path);
    out += "]\n";
    for (const SettingsValue& v : key.values) {
      out += v.type == kSettingDword ? "dword \"" : "string \"";
      AppendEscaped(out, v.name);
      out += "\" = ";
      if (v.type == kSettingDword) {
        out += std::to_string(v.number);
      } else {
        out += '"';
        AppendEscaped(out, v.text);
        out += '"';
      }
      out += '\n';
    }
  }
  return out;
}

std::string SettingsFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
      base = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
      base = pw->pw_dir;
    } else {
      return std::string();
    }
    base += "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/korvane";
}

std::string SettingsFilePath(SettingsRoot root) {
  std::string folder = SettingsFolder();
  if (folder.empty() || !ValidRoot(root)) return std::string();
  return folder + (root == kSettingsCurrentUser ? "/user.settings" : "/machine.settings");
}

SettingsHandle SettingsOpenKey(SettingsRoot root, std::string_view path) {
  if (!ValidRoot(root) || path.empty()) return 0;
  RootState& state = LoadRoot(root);
  if (!state.document.FindKey(path)) {
    SettingsDocument changed = state.document;
    changed.keys.push_back(SettingsKeyData{std::string(path), {}});
    if (!SaveRoot(state, changed)) return 0;
    state.document = std::move(changed);
  }
  Store& store = TheStore();
  SettingsHandle handle = store.next++;
  if (store.next == 0) store.next = 1;
  store.handles[handle] = OpenKey{root, std::string(path)};
  return handle;
}

void SettingsCloseKey(SettingsHandle key) { TheStore().handles.erase(key); }

uint32_t SettingsQueryValue(SettingsHandle key, std::string_view name, void* buffer, uint32_t size,
                            uint32_t* type) {
  const OpenKey* open = FindHandle(key);
  if (!open) return 0;
  RootState& state = LoadRoot(open->root);
  const SettingsKeyData* data = state.document.FindKey(open->path);
  if (!data) return 0;
  const SettingsValue* value = SettingsDocument::FindValue(*data, name);
  if (!value) return 0;
  if (type) *type = value->type;
  if (value->type == kSettingDword) {
    if (size < 4 || !buffer) return 0;
    uint8_t bytes[4] = {static_cast<uint8_t>(value->number), static_cast<uint8_t>(value->number >> 8),
                        static_cast<uint8_t>(value->number >> 16), static_cast<uint8_t>(value->number >> 24)};
    std::memcpy(buffer, bytes, 4);
    return 4;
  }
  size_t count = value->text.size() + 1;
  if (count > size || !buffer) return 0;
  std::memcpy(buffer, value->text.data(), value->text.size());
  static_cast<char*>(buffer)[value->text.size()] = '\0';
  return static_cast<uint32_t>(count);
}

bool SettingsSetDword(SettingsHandle key, std::string_view name, uint32_t number) {
  SettingsValue value;
  value.name = std::string(name);
  value.type = kSettingDword;
  value.number = number;
  return SetValue(key, std::move(value));
}

bool SettingsSetString(SettingsHandle key, std::string_view name, std::string_view text) {
  SettingsValue value;
  value.name = std::string(name);
  value.type = kSettingString;
  // A registry string ends at its first zero.
  value.text = std::string(text.substr(0, std::min(text.size(), text.find('\0'))));
  return SetValue(key, std::move(value));
}

void ResetSettingsStore() {
  Store& store = TheStore();
  store.handles.clear();
  store.next = 1;
  store.reports.clear();
  for (RootState& r : store.roots) r = RootState{};
}

}  // namespace kvz::platform
