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
  size_t n = platform::DecimalPrefixLength(text);
  if (n == 0) return false;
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

const DefToken& EmptyToken() {
  static const DefToken token;
  return token;
}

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

// ---------------------------------------------------------------- tree

const DefToken& DefNode::Param(int32_t i) const {
  if (i < 0 || i >= paramCount) return EmptyToken();
  return params[i];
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
  top_.clear();
  blocks_.clear();
  commands_.clear();
  tokens_.clear();
  tokens_.shrink_to_fit();
  source_.clear();
  source_.shrink_to_fit();
  error_.clear();
  line_ = 1;
  column_ = 1;
  pos_ = nullptr;
  cursor_ = 0;
  current_ = nullptr;
}

DefBlock* DefReader::GetBlock(int32_t index) const {
  if (index < 0 || index >= GetBlockCount()) return nullptr;
  return top_[static_cast<size_t>(index)];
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
  if (current_) {
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "token %s line %d col %d: ", DefTokenKindName(current_->kind),
                  current_->line, current_->column);
    error_ = prefix;
  }
  error_ += message;
}

int DefReader::LoadText(std::string_view text) { return LoadOwnedText(std::string(text)); }

int DefReader::LoadOwnedText(std::string&& text) {
  Clear();
  source_ = std::move(text);
  Tokenize();
  // The tokens' room grew by doubling: what is left over goes, so that the reader keeps about
  // what the file's tokens need while its tree is used.
  tokens_.shrink_to_fit();
  cursor_ = 0;
  current_ = &tokens_[0];
  return ParseFile();
}

// ---------------------------------------------------------------- tokenizer

void DefReader::Tokenize() {
  // The text ends at its first zero byte, as the file's zero-ended buffer did.
  pos_ = source_.c_str();
  line_ = 1;
  column_ = 1;
  // A token per 5-8 bytes is typical, but a file of comments or long strings has few: the room
  // grows with the tokens found rather than being set aside for the most a text could hold.
  tokens_.reserve(std::min<size_t>(source_.size() / 8, 1u << 16) + 16);
  for (;;) {
    tokens_.emplace_back();
    DefToken& token = tokens_.back();
    NextToken(token);
    if (token.kind == kDefError && error_.empty()) {
      // The first lexical error stands until the parser reaches the bad token, which it cannot
      // take anywhere: its own message then replaces this one.
      current_ = &token;
      Error("%s", token.text);
      current_ = nullptr;
    }
    if (token.kind == kDefEof) break;
  }
  // Texts become zero-terminated in place: the byte after a word or a string's text is never
  // part of another token's text, and every number's value is already taken.
  for (DefToken& token : tokens_) {
    if (token.kind == kDefStr || token.kind == kDefBlockToken || token.kind == kDefCommandToken) {
      size_t offset = static_cast<size_t>(token.text - source_.c_str());
      source_[offset + token.length] = '\0';
    }
  }
  cursor_ = 0;
  current_ = &tokens_[0];
}

void DefReader::NextToken(DefToken& token) {
  const char* p = pos_;
  int32_t line = line_;
  int32_t column = column_;
  auto advance = [&]() {
    if (*p == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
    ++p;
  };
  auto finish = [&]() {
    pos_ = p;
    line_ = line;
    column_ = column;
  };

  for (;;) {
    while (*p != '\0' && IsSpace(*p)) advance();
    if (*p != '#') break;
    while (*p != '\0' && *p != '\n') advance();
  }

  if (*p == '\0') {
    token.kind = kDefEof;
    token.line = line;
    token.column = column;
    finish();
    return;
  }

  const char c = *p;
  if (c == '"') {
    advance();
    const char* begin = p;
    while (*p != '\0' && *p != '"') advance();
    token.kind = kDefStr;
    token.text = begin;
    token.length = static_cast<uint32_t>(p - begin);
    if (*p == '"') advance();
    token.line = line;
    token.column = column;
    finish();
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
    advance();
    token.kind = punctuation;
    token.line = line;
    token.column = column;
    finish();
    return;
  }

  token.line = line;
  token.column = column;

  if (IsDigit(c) || c == '-' || c == '.') {
    const char* begin = p;
    while (*p != '\0' && IsNumberChar(*p)) advance();
    std::string_view text(begin, static_cast<size_t>(p - begin));
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      uint32_t value = 0;
      if (ParseHex32(text, value)) {
        token.kind = kDefNum;
        token.bits = value;
      } else {
        token.kind = kDefError;
        token.text = "Bad hexadecimal number";
      }
    } else {
      float value = 0.0f;
      if (ParseDecimalFloat(text, value)) {
        token.kind = kDefNum;
        std::memcpy(&token.bits, &value, sizeof value);
      } else {
        token.kind = kDefError;
        token.text = "Bad decimal number";
      }
    }
    if (token.kind == kDefError) token.length = static_cast<uint32_t>(std::strlen(token.text));
    finish();
    return;
  }

  if (IsAlpha(c) || c == '_') {
    const char* begin = p;
    while (*p != '\0' && IsWordChar(*p)) advance();
    std::string_view word(begin, static_cast<size_t>(p - begin));
    token.text = begin;
    token.length = static_cast<uint32_t>(word.size());
    if (word == "or") {
      token.kind = kDefOr;
    } else if (word == "not") {
      token.kind = kDefNot;
    } else if (word == "rnd") {
      token.kind = kDefRnd;
    } else if (grammar_) {
      token.kind = grammar_->Classify(word, token.keywordIndex);
    } else {
      token.kind = kDefStr;
    }
    if (token.kind != kDefStr && token.kind != kDefBlockToken && token.kind != kDefCommandToken) {
      token.text = "";
      token.length = 0;
    }
    finish();
    return;
  }

  advance();
  token.kind = kDefError;
  token.text = "Unknown token";
  token.length = static_cast<uint32_t>(std::strlen(token.text));
  finish();
}

// ---------------------------------------------------------------- parser

int DefReader::ParseFile() {
  for (;;) {
    if (current_->kind == kDefBlockToken) {
      DefBlock* block = ParseBlock(1);
      if (!block) return -1;
      top_.push_back(block);
    } else if (current_->kind == kDefEof) {
      return 0;
    } else {
      Error("Invalid block found");
      return -1;
    }
  }
}

namespace {

bool IsParameterKind(int32_t kind) { return kind == kDefStr || kind == kDefNum || (kind >= kDefOr && kind <= kDefComma); }

}  // namespace

bool DefReader::CheckParams(const DefNode& node, bool isBlock) {
  const DefGrammarEntry& row = isBlock ? grammar_->Blocks()[static_cast<size_t>(node.KeywordIndex())]
                                       : grammar_->Commands()[static_cast<size_t>(node.KeywordIndex())];
  const DefParamSpec& spec = row.params;
  if (spec.count >= 0) {
    if (node.paramCount != spec.count) {
      Error(isBlock ? "Block has incorrect number of parameters" : "Command has incorrect number of parameters");
      return false;
    }
    for (int32_t i = 0; i < node.paramCount; ++i) {
      int32_t kind = node.params[i].kind;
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
    for (int32_t i = 0; i < node.paramCount; ++i) {
      if (node.params[i].kind != kDefNum) {
        Error("No-number in number-list");
        return false;
      }
    }
  } else if (spec.count == DefParamSpec::kStrList) {
    for (int32_t i = 0; i < node.paramCount; ++i) {
      if (node.params[i].kind != kDefStr) {
        Error("No-string in string-list");
        return false;
      }
    }
  }
  return true;
}

DefBlock* DefReader::ParseBlock(int depth) {
  if (current_->kind != kDefBlockToken) {
    Error("Block token missing");
    return nullptr;
  }
  if (depth > kMaxNesting) {
    Error("Blocks nested too deeply");
    return nullptr;
  }
  // Nodes live in the reader's pools; a block that fails stays there unreferenced until Clear.
  DefBlock& block = blocks_.emplace_back();
  block.keyword = current_;
  Advance();
  block.params = current_;
  while (current_->kind != kDefBracketOpen) {
    if (IsParameterKind(current_->kind)) {
      ++block.paramCount;
      Advance();
    } else if (current_->kind == kDefEof) {
      Error("EOF found while looking for block parameters");
      return nullptr;
    } else {
      Error("Invalid block parameter");
      return nullptr;
    }
  }
  if (!CheckParams(block, true)) return nullptr;
  Advance();
  while (current_->kind != kDefBracketClose) {
    if (current_->kind == kDefEof) {
      Error("EOF found while looking for commands");
      return nullptr;
    }
    if (!ParseNode(block, depth)) return nullptr;
  }
  Advance();
  return &block;
}

bool DefReader::ParseNode(DefBlock& parent, int depth) {
  if (current_->kind == kDefBlockToken) {
    DefBlock* block = ParseBlock(depth + 1);
    if (!block) return false;
    parent.children.push_back(block);
    return true;
  }
  if (current_->kind != kDefCommandToken) {
    Error("Neither block nor command found into block");
    return false;
  }
  DefCommand& command = commands_.emplace_back();
  command.keyword = current_;
  Advance();
  command.params = current_;
  while (current_->kind != kDefEolChar) {
    if (IsParameterKind(current_->kind)) {
      ++command.paramCount;
      Advance();
    } else if (current_->kind == kDefEof) {
      Error("Premature end of file while reading command parameters");
      return false;
    } else {
      Error("Command parameters can be only strings and numbers");
      return false;
    }
  }
  if (!CheckParams(command, false)) return false;
  Advance();
  parent.children.push_back(&command);
  return true;
}

// ---------------------------------------------------------------- validation

int DefReader::Validate() {
  for (const DefBlock* block : top_) {
    if (ValidateBlock(*block) != 0) return -1;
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
