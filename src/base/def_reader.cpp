// Tokenizer, parser and nesting check of the definition-file reader. Reading the file itself
// goes through the packed file system in def_reader_file.cpp.
#include "base/def_reader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/def_grammars.h"
#include "base/string_append.h"
#include "platform/sys.h"

namespace kvz {

namespace {

// The C locale's classes; bytes of 0x80 and above are none of them.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }
bool IsNumberChar(char c) { return IsAlpha(c) || IsDigit(c) || c == '.' || c == '-'; }

// The operator a bare word names ("or", "not", "rnd"), or `otherwise`.
int32_t OperatorKind(std::string_view word, int32_t otherwise) {
  if (word == "or") return kDefOr;
  if (word == "not") return kDefNot;
  if (word == "rnd") return kDefRnd;
  return otherwise;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number written "0x...": the text after the prefix is read as the runtime's "%x" reads it,
// with its own optional sign and optional "0x" (so "0x0x10" is 16 and "0x-1" is 0xffffffff);
// characters after the digits are left alone. No digits, or a magnitude that does not fit in
// 32 bits, fails.
bool ParseHex32(std::string_view text, uint32_t& value) {
  const std::string_view rest = text.substr(2);
  size_t i = 0;
  bool negative = false;
  if (i < rest.size() && (rest[i] == '-' || rest[i] == '+')) negative = rest[i++] == '-';
  // The prefix counts only when a digit follows it; otherwise the "0" alone is the number.
  if (i + 2 < rest.size() && rest[i] == '0' && (rest[i + 1] == 'x' || rest[i + 1] == 'X') &&
      HexDigit(rest[i + 2]) >= 0) {
    i += 2;
  }
  const size_t first = i;
  uint64_t v = 0;
  for (; i < rest.size() && HexDigit(rest[i]) >= 0; ++i) {
    v = v * 16 + static_cast<uint64_t>(HexDigit(rest[i]));
    if (v > 0xFFFFFFFFull) return false;
  }
  if (i == first) return false;
  value = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return true;
}

// The longest decimal prefix as "%f" reads it into a float. Values beyond the float range
// round to the largest float or become infinite as a correctly rounded conversion would.
bool ParseDecimalFloat(std::string_view text, float& value) {
  const size_t n = platform::DecimalPrefixLength(text);
  if (n == 0) return false;
  // A whole number of up to seven digits is exact in a float: no conversion through the text.
  const bool negative = text[0] == '-';
  if (n - (negative ? 1 : 0) <= 7) {
    int32_t whole = 0;
    size_t i = negative ? 1 : 0;
    for (; i < n && IsDigit(text[i]); ++i) whole = whole * 10 + (text[i] - '0');
    if (i == n) {
      value = negative ? -static_cast<float>(whole) : static_cast<float>(whole);
      return true;
    }
  }
  std::string prefix(text.substr(0, n));
  double d = platform::StrToDoubleC(prefix.c_str(), nullptr);
  double magnitude = std::fabs(d);
  if (magnitude <= static_cast<double>(FLT_MAX)) {
    value = static_cast<float>(d);
  } else if (magnitude < static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103)) {
    value = std::copysign(FLT_MAX, static_cast<float>(d > 0 ? 1 : -1));
  } else {
    value = std::copysign(HUGE_VALF, static_cast<float>(d > 0 ? 1 : -1));
  }
  return true;
}

bool IsHexNumber(std::string_view text) { return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

// Why the text of a number token is no number, or null when it is one. The parse asks only this;
// the value is converted when the parameter is read.
const char* NumberError(std::string_view text) {
  if (IsHexNumber(text)) {
    uint32_t value = 0;
    return ParseHex32(text, value) ? nullptr : "Bad hexadecimal number";
  }
  return platform::DecimalPrefixLength(text) != 0 ? nullptr : "Bad decimal number";
}

// The 32 bits of a number token's text (one NumberError accepts): the integer of a "0x" number,
// the float's bits of any other.
uint32_t NumberBits(std::string_view text) {
  uint32_t bits = 0;
  if (IsHexNumber(text)) {
    ParseHex32(text, bits);
  } else {
    float value = 0.0f;
    ParseDecimalFloat(text, value);
    std::memcpy(&bits, &value, sizeof bits);
  }
  return bits;
}

// Line and column are kept at every this many bytes of the text; a place between is found by
// counting from the mark before it.
constexpr uint32_t kLineMarkBytes = 4096;
// Arena chunks hold this many bytes; a record of more than a quarter of it gets a chunk of its own.
constexpr size_t kChunkBytes = 64 * 1024;

bool IsTextKind(int32_t kind) { return kind == kDefStr || kind == kDefBlockToken || kind == kDefCommandToken; }

bool IsParameterKind(int32_t kind) { return kind == kDefStr || kind == kDefNum || (kind >= kDefOr && kind <= kDefComma); }

}  // namespace

const char* DefTokenKindName(int32_t kind) {
  static const char* const kNames[] = {"STR",           "NUM", "BRACKET_OPEN", "BRACKET_CLOSE", "EOL_CHAR",
                                       "BLOCK_TOKEN",   "COMMAND_TOKEN", "EOF", "or", "not", "rnd",
                                       "(",             ")",   ",",            "ERROR"};
  if (kind < 0 || kind > kDefError) return "Unknown";
  return kNames[kind];
}

float DefToken::AsFloat() const {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

int32_t DefToken::Line() const {
  if (owner == nullptr) return -1;
  int32_t line = 0, column = 0;
  owner->Locate(offset, line, column);
  return line;
}

int32_t DefToken::Column() const {
  if (owner == nullptr) return -1;
  int32_t line = 0, column = 0;
  owner->Locate(offset, line, column);
  return column;
}

// ---------------------------------------------------------------- tree

// The head of an arena chunk: nodes find their reader through it.
struct DefReader::Chunk {
  const DefReader* owner;
  size_t size;  // bytes of the chunk, head included
  size_t used;
  uint32_t row;  // in chunkTable_
};

// A command is 12 bytes, a block 32; their parameters follow them at 4 bytes each.
static_assert(sizeof(DefCommand) == 12 && alignof(DefCommand) == 4);
static_assert(sizeof(DefBlock) == 32);
static_assert(sizeof(DefPackedParam) == 4);

const DefReader& DefNode::Owner() const {
  const char* chunk = reinterpret_cast<const char*>(this) - chunkOffset_;
  return *reinterpret_cast<const DefReader::Chunk*>(chunk)->owner;
}

const DefPackedParam* DefNode::Packed() const {
  const size_t size = IsBlock() ? sizeof(DefBlock) : sizeof(DefCommand);
  return reinterpret_cast<const DefPackedParam*>(reinterpret_cast<const char*>(this) + size);
}

const char* DefNode::Keyword() const { return Owner().source_.c_str() + keywordOffset_; }

int32_t DefNode::Line() const {
  int32_t line = 0, column = 0;
  Owner().Locate(keywordOffset_, line, column);
  return line;
}

int32_t DefNode::Column() const {
  int32_t line = 0, column = 0;
  Owner().Locate(keywordOffset_, line, column);
  return column;
}

DefToken DefNode::Param(int32_t i) const {
  if (i < 0 || i >= paramCount) return DefToken{};
  return Owner().Unpack(Packed()[i]);
}

std::vector<DefToken> DefNode::ParamTokens() const {
  std::vector<DefToken> tokens;
  tokens.reserve(static_cast<size_t>(paramCount));
  for (int32_t i = 0; i < paramCount; ++i) tokens.push_back(Param(i));
  return tokens;
}

DefBlock* DefNode::AsBlock() { return IsBlock() ? static_cast<DefBlock*>(this) : nullptr; }
const DefBlock* DefNode::AsBlock() const { return IsBlock() ? static_cast<const DefBlock*>(this) : nullptr; }

DefNode* DefBlock::Child(int32_t i) const {
  if (i < 0 || i >= ChildCount()) return nullptr;
  return children[static_cast<size_t>(i)];
}

DefCommand* DefBlock::FindNextCommand(int32_t keywordIndex) {
  const int32_t n = ChildCount();
  if (n == 0) return nullptr;
  if (rotation < 0 || rotation >= n) rotation = 0;
  // Children after the cursor, wrapping round, the cursor's own child last.
  for (int32_t step = 1; step <= n; ++step) {
    int32_t i = (rotation + step) % n;
    DefNode* child = children[static_cast<size_t>(i)];
    if (child->IsCommand() && child->KeywordIndex() == keywordIndex) {
      rotation = i;
      return static_cast<DefCommand*>(child);
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- reader

DefReader::DefReader() = default;

DefReader::~DefReader() { Clear(); }

void DefReader::Clear() {
  std::deque<uint32_t>().swap(top_);
  for (Chunk* chunk : chunkTable_) ::operator delete(chunk);
  std::vector<Chunk*>().swap(chunkTable_);
  chunks_ = nullptr;
  std::string().swap(source_);
  std::vector<uint32_t>().swap(lineMarks_);
  std::vector<uint32_t>().swap(zeroedNewlines_);
  std::vector<OverwrittenStart>().swap(overwrittenStarts_);
  std::vector<ParsedParam>().swap(params_);
  std::vector<uint32_t>().swap(childStack_);
  error_.clear();
  pos_ = nullptr;
  end_ = 0;
  pendingZero_ = SIZE_MAX;
  tokenStart_ = 0;
  tokenCount_ = 0;
  current_ = DefToken{};
}

DefBlock* DefReader::GetBlock(int32_t index) const {
  if (index < 0 || index >= GetBlockCount()) return nullptr;
  return static_cast<DefBlock*>(At(top_[static_cast<size_t>(index)]));
}

const char* DefReader::GetCommandName(int32_t index) const {
  return grammar_ ? grammar_->CommandKeyword(index) : "";
}

void DefReader::Error(const char* format, ...) {
  std::string message;
  va_list args;
  va_start(args, format);
  AppendFormatV(message, format, args);
  va_end(args);
  error_.clear();
  if (current_.owner != nullptr) {
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "token %s line %d col %d: ", DefTokenKindName(current_.kind),
                  current_.Line(), current_.Column());
    error_ = prefix;
  }
  error_ += message;
}

void DefReader::Locate(uint32_t offset, int32_t& line, int32_t& column) const {
  if (offset > end_) offset = end_;
  const size_t mark = offset / kLineMarkBytes;
  uint32_t l = lineMarks_[2 * mark];
  uint32_t c = lineMarks_[2 * mark + 1];
  for (size_t i = mark * kLineMarkBytes; i < offset; ++i) {
    const char ch = source_[i];
    // A zero inside the text ends a token's text; where it was a newline it still counts as one.
    if (ch == '\n' || (ch == '\0' && std::binary_search(zeroedNewlines_.begin(), zeroedNewlines_.end(), static_cast<uint32_t>(i)))) {
      ++l;
      c = 1;
    } else {
      ++c;
    }
  }
  line = static_cast<int32_t>(l);
  column = static_cast<int32_t>(c);
}

char DefReader::StartByte(uint32_t offset) const {
  const char byte = source_[offset];
  if (byte != '\0') return byte;
  const auto found = std::lower_bound(overwrittenStarts_.begin(), overwrittenStarts_.end(), offset,
                                      [](const OverwrittenStart& start, uint32_t at) { return start.offset < at; });
  return found != overwrittenStarts_.end() && found->offset == offset ? found->byte : '\0';
}

DefToken DefReader::Unpack(const DefPackedParam& param) const {
  DefToken token;
  token.owner = this;
  const uint32_t where = param.where;
  const char* const at = source_.c_str() + where;
  const char first = StartByte(where);
  token.offset = where;
  if (first == '"') {
    // A quoted text: it begins after the quote and ends at the zero that replaced its closing
    // quote; the token stands after that quote, as the parser reports it.
    token.kind = kDefStr;
    token.text = at + 1;
    token.length = static_cast<uint32_t>(std::strlen(token.text));
    token.offset = where + 1 + token.length + 1;
  } else if (IsDigit(first) || first == '-' || first == '.') {
    // A number's bytes after the first are never overwritten: a text that follows it begins at
    // a byte that is no number's.
    size_t n = 1;
    while (IsNumberChar(at[n])) ++n;
    token.kind = kDefNum;
    if (at[0] == first) {
      token.bits = NumberBits(std::string_view(at, n));
    } else {
      std::string text(at, n);
      text[0] = first;
      token.bits = NumberBits(text);
    }
  } else if (first == '(' || first == ')' || first == ',') {
    // A punctuation mark stands after its byte.
    token.kind = first == '(' ? kDefParenOpen : first == ')' ? kDefParenClose : kDefComma;
    token.offset = where + 1;
  } else {
    // A bare word: "or", "not" and "rnd" are operators (their text is not kept), any other word
    // a text ended by a zero in place.
    size_t n = 0;
    while (IsWordChar(at[n])) ++n;
    token.kind = OperatorKind(std::string_view(at, n), kDefStr);
    if (token.kind == kDefStr) {
      token.text = at;
      token.length = static_cast<uint32_t>(n);
    }
  }
  return token;
}

void* DefReader::Allocate(size_t bytes, size_t align, uint32_t& chunkOffset, uint32_t& ref) {
  // Commands, parameters and children lists need 4-byte alignment, blocks 8.
  bytes = (bytes + 3) & ~size_t{3};
  const size_t head = (sizeof(Chunk) + 7) & ~size_t{7};
  Chunk* chunk = chunks_;
  size_t start = chunk != nullptr ? (chunk->used + align - 1) & ~(align - 1) : 0;
  if (chunk == nullptr || start + bytes > chunk->size) {
    if (chunkTable_.size() >= kMaxChunks) {
      Error("The file holds too many blocks and commands");
      return nullptr;
    }
    // A record of more than a quarter chunk gets a chunk of its own, so that the room left in
    // the current one still serves.
    const bool own = bytes > kChunkBytes / 4;
    const size_t size = own ? head + bytes : kChunkBytes;
    const auto row = static_cast<uint32_t>(chunkTable_.size());
    chunkTable_.push_back(nullptr);  // the row first, so that a chunk is never left unowned
    chunk = static_cast<Chunk*>(::operator new(size));
    *chunk = Chunk{this, size, head, row};
    chunkTable_[row] = chunk;
    if (!own) chunks_ = chunk;
    start = head;
  }
  chunkOffset = static_cast<uint32_t>(start);
  ref = (chunk->row << kRefWordBits) | static_cast<uint32_t>(start / 4);
  chunk->used = start + bytes;
  return reinterpret_cast<char*>(chunk) + start;
}

template <typename Node>
Node* DefReader::NewNode(uint32_t keywordOffset, int32_t keywordIndex, uint32_t& ref) {
  const size_t paramBytes = params_.size() * sizeof(DefPackedParam);
  uint32_t chunkOffset = 0;
  void* at = Allocate(sizeof(Node) + paramBytes, alignof(Node), chunkOffset, ref);
  if (at == nullptr) return nullptr;
  Node* node = new (at) Node(chunkOffset);
  node->keyAndKind_ = static_cast<uint16_t>(node->keyAndKind_ | (static_cast<uint32_t>(keywordIndex) & 0x7FFFu));
  node->keywordOffset_ = keywordOffset;
  node->paramCount = static_cast<int32_t>(params_.size());
  auto* packed = reinterpret_cast<DefPackedParam*>(static_cast<char*>(at) + sizeof(Node));
  for (const ParsedParam& param : params_) (packed++)->where = param.where;
  return node;
}

int DefReader::LoadText(std::string_view text) { return LoadOwnedText(std::string(text)); }

int DefReader::LoadOwnedText(std::string&& text) {
  Clear();
  if (text.size() > kMaxTextBytes) {
    Error("Text is larger than %zu bytes", kMaxTextBytes);
    return -1;
  }
  source_ = std::move(text);
  // The text ends at its first zero byte, as the file's zero-ended buffer did.
  end_ = static_cast<uint32_t>(std::strlen(source_.c_str()));
  IndexLines();
  pos_ = source_.c_str();
  Advance();
  const int result = ParseFile();
  // What only the parse needed goes.
  std::vector<ParsedParam>().swap(params_);
  std::vector<uint32_t>().swap(childStack_);
  return result;
}

void DefReader::IndexLines() {
  lineMarks_.assign(2 * (end_ / kLineMarkBytes + 1), 0);
  uint32_t line = 1, column = 1;
  for (uint32_t i = 0;; ++i) {
    if (i % kLineMarkBytes == 0) {
      lineMarks_[2 * (i / kLineMarkBytes)] = line;
      lineMarks_[2 * (i / kLineMarkBytes) + 1] = column;
    }
    if (i == end_) break;
    if (source_[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

// ---------------------------------------------------------------- tokenizer

void DefReader::Advance() {
  // The text of the token before ends where this token's reading began: it becomes
  // zero-terminated in place now that its last byte has been read. That byte is never part of
  // another token's text, and every number's value is already taken.
  const size_t zeroAt = pendingZero_;
  pendingZero_ = SIZE_MAX;
  NextToken(current_);
  if (zeroAt != SIZE_MAX && zeroAt < end_) {
    const char byte = source_[zeroAt];
    if (byte == '\n') {
      zeroedNewlines_.push_back(static_cast<uint32_t>(zeroAt));
    } else if (zeroAt == tokenStart_ && IsParameterKind(current_.kind)) {
      // A parameter that follows a word directly ("x-2", "x\"y\"", "x,"): its kind and value are
      // read from this byte later.
      overwrittenStarts_.push_back({static_cast<uint32_t>(zeroAt), byte});
    }
    source_[zeroAt] = '\0';
  }
}

void DefReader::NextToken(DefToken& token) {
  ++tokenCount_;
  token = DefToken{};
  token.owner = this;
  const char* const base = source_.c_str();
  const char* p = pos_;
  auto at = [base](const char* q) { return static_cast<uint32_t>(q - base); };

  for (;;) {
    while (*p != '\0' && IsSpace(*p)) ++p;
    if (*p != '#') break;
    while (*p != '\0' && *p != '\n') ++p;
  }

  tokenStart_ = at(p);
  if (*p == '\0') {
    token.kind = kDefEof;
    token.offset = at(p);
    pos_ = p;
    return;
  }

  // A string and a punctuation mark are placed after their last byte, the others at their first.
  const char c = *p;
  if (c == '"') {
    ++p;
    const char* begin = p;
    while (*p != '\0' && *p != '"') ++p;
    token.kind = kDefStr;
    token.text = begin;
    token.length = static_cast<uint32_t>(p - begin);
    pendingZero_ = at(p);
    if (*p == '"') ++p;
    token.offset = at(p);
    pos_ = p;
    return;
  }

  int32_t punctuation = -1;
  switch (c) {
    case '(': punctuation = kDefParenOpen; break;
    case ')': punctuation = kDefParenClose; break;
    case ',': punctuation = kDefComma; break;
    case ';': punctuation = kDefEolChar; break;
    case '{': punctuation = kDefBracketOpen; break;
    case '}': punctuation = kDefBracketClose; break;
    default: break;
  }
  if (punctuation >= 0) {
    ++p;
    token.kind = punctuation;
    token.offset = at(p);
    pos_ = p;
    return;
  }

  token.offset = at(p);

  if (IsDigit(c) || c == '-' || c == '.') {
    const char* begin = p;
    while (*p != '\0' && IsNumberChar(*p)) ++p;
    // Only checked here: the parameter converts its text when it is read.
    const char* error = NumberError(std::string_view(begin, static_cast<size_t>(p - begin)));
    if (error == nullptr) {
      token.kind = kDefNum;
    } else {
      token.kind = kDefError;
      token.text = error;
      token.length = static_cast<uint32_t>(std::strlen(error));
    }
    pos_ = p;
    return;
  }

  if (IsAlpha(c) || c == '_') {
    const char* begin = p;
    while (*p != '\0' && IsWordChar(*p)) ++p;
    std::string_view word(begin, static_cast<size_t>(p - begin));
    token.text = begin;
    token.length = static_cast<uint32_t>(word.size());
    token.kind = OperatorKind(word, kDefError);
    if (token.kind == kDefError) token.kind = grammar_ ? grammar_->Classify(word, token.keywordIndex) : kDefStr;
    if (IsTextKind(token.kind)) {
      pendingZero_ = at(p);
    } else {
      token.text = "";
      token.length = 0;
    }
    pos_ = p;
    return;
  }

  ++p;
  token.kind = kDefError;
  token.text = "Unknown token";
  token.length = static_cast<uint32_t>(std::strlen(token.text));
  pos_ = p;
}

// ---------------------------------------------------------------- parser

int DefReader::ParseFile() {
  for (;;) {
    if (current_.kind == kDefBlockToken) {
      uint32_t ref = 0;
      if (!ParseBlock(1, ref)) return -1;
      top_.push_back(ref);
    } else if (current_.kind == kDefEof) {
      return 0;
    } else {
      Error("Invalid block found");
      return -1;
    }
  }
}

bool DefReader::CollectParams(int32_t stop) {
  const bool block = stop == kDefBracketOpen;
  params_.clear();
  while (current_.kind != stop) {
    if (IsParameterKind(current_.kind)) {
      // Every parameter is kept by its token's first byte.
      params_.push_back({tokenStart_, current_.kind});
      Advance();
    } else if (current_.kind == kDefEof) {
      Error(block ? "EOF found while looking for block parameters" : "Premature end of file while reading command parameters");
      return false;
    } else {
      Error(block ? "Invalid block parameter" : "Command parameters can be only strings and numbers");
      return false;
    }
  }
  return true;
}

bool DefReader::CheckParams(int32_t keywordIndex, bool isBlock) {
  const DefGrammarEntry& row = isBlock ? grammar_->Blocks()[static_cast<size_t>(keywordIndex)]
                                       : grammar_->Commands()[static_cast<size_t>(keywordIndex)];
  const DefParamSpec& spec = row.params;
  const int32_t count = static_cast<int32_t>(params_.size());
  if (spec.count >= 0) {
    if (count != spec.count) {
      Error(isBlock ? "Block has incorrect number of parameters" : "Command has incorrect number of parameters");
      return false;
    }
    for (int32_t i = 0; i < count; ++i) {
      const int32_t kind = params_[static_cast<size_t>(i)].kind;
      int32_t want = i < static_cast<int32_t>(spec.kinds.size()) ? spec.kinds[static_cast<size_t>(i)] : -1;
      if (kind != want) {
        Error(isBlock ? "Block has parameter with invalid type" : "Command has parameter with invalid type");
        return false;
      }
    }
    return true;
  }
  if (isBlock) return true;  // open forms take anything on a block
  if (spec.count == DefParamSpec::kNumList) {
    for (const ParsedParam& param : params_) {
      if (param.kind != kDefNum) {
        Error("No-number in number-list");
        return false;
      }
    }
  } else if (spec.count == DefParamSpec::kStrList) {
    for (const ParsedParam& param : params_) {
      if (param.kind != kDefStr) {
        Error("No-string in string-list");
        return false;
      }
    }
  }
  return true;
}

DefBlock* DefReader::ParseBlock(int depth, uint32_t& ref) {
  if (current_.kind != kDefBlockToken) {
    Error("Block token missing");
    return nullptr;
  }
  if (depth > kMaxNesting) {
    Error("Blocks nested too deeply");
    return nullptr;
  }
  const uint32_t keywordOffset = current_.offset;
  const int32_t keywordIndex = current_.keywordIndex;
  Advance();
  if (!CollectParams(kDefBracketOpen)) return nullptr;
  if (!CheckParams(keywordIndex, true)) return nullptr;
  // Nodes live in the reader's arena; a block that fails stays there unreferenced until Clear.
  DefBlock* block = NewNode<DefBlock>(keywordOffset, keywordIndex, ref);
  if (!block) return nullptr;
  Advance();
  // The children gather on the stack and move to the arena, in one piece, once the block closes.
  const size_t first = childStack_.size();
  while (current_.kind != kDefBracketClose) {
    if (current_.kind == kDefEof) {
      Error("EOF found while looking for commands");
      return nullptr;
    }
    if (!ParseNode(depth)) return nullptr;
  }
  Advance();
  const size_t count = childStack_.size() - first;
  if (count != 0) {
    uint32_t unused = 0, listRef = 0;
    auto* children = static_cast<uint32_t*>(Allocate(count * sizeof(uint32_t), alignof(uint32_t), unused, listRef));
    if (!children) return nullptr;
    std::copy(childStack_.begin() + static_cast<std::ptrdiff_t>(first), childStack_.end(), children);
    block->children.owner_ = this;
    block->children.first_ = listRef;
    block->children.count_ = static_cast<uint32_t>(count);
    childStack_.resize(first);
  }
  return block;
}

bool DefReader::ParseNode(int depth) {
  if (current_.kind == kDefBlockToken) {
    uint32_t ref = 0;
    if (!ParseBlock(depth + 1, ref)) return false;
    childStack_.push_back(ref);
    return true;
  }
  if (current_.kind != kDefCommandToken) {
    Error("Neither block nor command found into block");
    return false;
  }
  const uint32_t keywordOffset = current_.offset;
  const int32_t keywordIndex = current_.keywordIndex;
  Advance();
  if (!CollectParams(kDefEolChar)) return false;
  if (!CheckParams(keywordIndex, false)) return false;
  uint32_t ref = 0;
  if (!NewNode<DefCommand>(keywordOffset, keywordIndex, ref)) return false;
  Advance();
  childStack_.push_back(ref);
  return true;
}

// ---------------------------------------------------------------- validation

int DefReader::Validate() {
  for (const uint32_t block : top_) {
    if (ValidateBlock(*static_cast<const DefBlock*>(At(block))) != 0) return -1;
  }
  return 0;
}

int DefReader::ValidateBlock(const DefBlock& block) {
  const int32_t parent = block.KeywordIndex();
  for (const DefNode* child : block.children) {
    if (child->IsCommand()) {
      if (!grammar_->CommandAllowedIn(child->KeywordIndex(), parent)) {
        Error("Invalid command in block");
        return -1;
      }
    } else {
      if (!grammar_->BlockAllowedIn(child->KeywordIndex(), parent)) {
        Error("Invalid block in block");
        return -1;
      }
      if (ValidateBlock(*static_cast<const DefBlock*>(child)) != 0) return -1;
    }
  }
  return 0;
}

}  // namespace kvz
