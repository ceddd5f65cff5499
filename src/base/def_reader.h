// The reader of the game's definition files (blocks in braces holding ';'-terminated commands,
// keywords chosen by a per-file-kind grammar) and the writer that produces the same syntax.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvz {

class DefGrammar;

// ---------------------------------------------------------------- tokens

enum DefTokenKind : int32_t {
  kDefStr = 0,
  kDefNum = 1,
  kDefBracketOpen = 2,   // '{'
  kDefBracketClose = 3,  // '}'
  kDefEolChar = 4,       // ';'
  kDefBlockToken = 5,
  kDefCommandToken = 6,
  kDefEof = 7,
  kDefOr = 8,
  kDefNot = 9,
  kDefRnd = 10,
  kDefParenOpen = 11,   // '('
  kDefParenClose = 12,  // ')'
  kDefComma = 13,       // ','
  kDefError = 14,
};

// The name of a token kind as error texts print it ("STR", "NUM", ..., "or", "(", "ERROR").
const char* DefTokenKindName(int32_t kind);

class DefReader;

// One token, as the parser meets it and as a node hands out its parameters (by value: the reader
// keeps parameters packed and builds the token on request). Its value is tagged by the kind: STR,
// BLOCK_TOKEN and COMMAND_TOKEN carry text (an ERROR token carries the lexical error message),
// NUM carries one 32-bit word. A number written with the prefix 0x holds the integer, any other
// number the bits of a 32-bit float; nothing says which of the two it was, so each consumer
// reads a field the way the file format defines it: AsFloat for decimal fields, AsInt/AsUint for
// the hexadecimal ones. Line and column are found from the token's place in the file when asked.
struct DefToken {
  int32_t kind = kDefError;
  int32_t keywordIndex = -1;  // row of the block or command table
  uint32_t bits = 0;          // NUM only
  uint32_t length = 0;        // text length
  const char* text = "";      // zero-terminated, owned by the reader
  const DefReader* owner = nullptr;  // the reader whose file holds the token (none: no place)
  uint32_t offset = 0;               // byte offset of the token in that file

  std::string_view Text() const { return {text, length}; }
  const char* CStr() const { return text; }
  float AsFloat() const;
  int32_t AsInt() const { return static_cast<int32_t>(bits); }
  uint32_t AsUint() const { return bits; }
  bool IsStr() const { return kind == kDefStr; }
  bool IsNum() const { return kind == kDefNum; }
  // 1-based line and column of the token's first byte; -1 for a token of no file.
  int32_t Line() const;
  int32_t Column() const;
};

// A parameter as the reader keeps it: the place of its token's first byte in the file (a quoted
// text's opening quote). Everything else is read from the file when the token is asked for: the
// kind from that first byte, a text's length up to the zero that ends it in place, a number's 32
// bits by converting its text again (a first byte the parse overwrote with a text's end is kept
// aside). Four bytes a parameter, whatever its kind.
struct DefPackedParam {
  uint32_t where = 0;
};

// ---------------------------------------------------------------- parse tree

enum DefNodeKind : int32_t { kDefNodeBlock = 0, kDefNodeCommand = 1 };

struct DefBlock;

// What blocks and commands share: the keyword (its row and its place in the file) and the
// parameters, which the reader stores right after the node. Nodes live in the reader's arena
// and are handed out by pointer; they are neither copied nor made by callers.
struct DefNode {
  int32_t paramCount = 0;

  int32_t KeywordIndex() const { return keyAndKind_ & ~kBlockBit; }
  const char* Keyword() const;
  bool IsBlock() const { return (keyAndKind_ & kBlockBit) != 0; }
  bool IsCommand() const { return (keyAndKind_ & kBlockBit) == 0; }
  // Line and column of the keyword.
  int32_t Line() const;
  int32_t Column() const;
  // The parameter at `i`; an empty ERROR token for an index out of range, so a loader that
  // reads a field the file lacks gets 0 / "" instead of stray memory.
  DefToken Param(int32_t i) const;
  // All parameters as tokens, in order.
  std::vector<DefToken> ParamTokens() const;
  DefBlock* AsBlock();
  const DefBlock* AsBlock() const;

  DefNode(const DefNode&) = delete;
  DefNode& operator=(const DefNode&) = delete;

 protected:
  friend class DefReader;
  static constexpr uint16_t kBlockBit = 0x8000u;
  DefNode(int32_t kind, uint32_t chunkOffset)
      : chunkOffset_(static_cast<uint16_t>(chunkOffset)), keyAndKind_(kind == kDefNodeBlock ? kBlockBit : 0) {}
  const DefReader& Owner() const;
  const DefPackedParam* Packed() const;

  uint32_t keywordOffset_ = 0;  // byte offset of the keyword in the file
  uint16_t chunkOffset_ = 0;    // distance back to the start of the arena chunk (which names the reader)
  uint16_t keyAndKind_ = 0;     // the block bit and the keyword's row (grammars have fewer than 32768)
};

struct DefCommand : DefNode {
 private:
  friend class DefReader;
  explicit DefCommand(uint32_t chunkOffset) : DefNode(kDefNodeCommand, chunkOffset) {}
};

// A block's children in file order. The reader keeps them as 4-byte references into its arena
// (half a pointer each); they are resolved to nodes as they are read.
class DefChildren {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = DefNode*;
    using difference_type = std::ptrdiff_t;
    using pointer = DefNode* const*;
    using reference = DefNode*;

    Iterator() = default;
    DefNode* operator*() const;
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++at_;
      return old;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    friend class DefChildren;
    Iterator(const DefReader* owner, const uint32_t* at) : owner_(owner), at_(at) {}
    const DefReader* owner_ = nullptr;
    const uint32_t* at_ = nullptr;
  };

  Iterator begin() const { return {owner_, First()}; }
  Iterator end() const { return {owner_, First() + count_}; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  DefNode* operator[](size_t i) const { return *Iterator(owner_, First() + i); }

 private:
  friend class DefReader;
  const uint32_t* First() const;
  const DefReader* owner_ = nullptr;
  uint32_t first_ = 0;  // reference of the list in the reader's arena
  uint32_t count_ = 0;
};

struct DefBlock : DefNode {
  int32_t rotation = 0;            // cursor of FindNextCommand
  DefChildren children;            // blocks and commands in file order, owned by the reader

  int32_t ChildCount() const { return static_cast<int32_t>(children.size()); }
  DefNode* Child(int32_t i) const;
  // The next command child with that keyword index, searching in rotation from the child after
  // the last one found and wrapping around; null when there is none. Only commands are found:
  // block and command indices are separate numberings, so a nested block of the same index is
  // never handed to a caller that reads command parameters.
  DefCommand* FindNextCommand(int32_t keywordIndex);

 private:
  friend class DefReader;
  explicit DefBlock(uint32_t chunkOffset) : DefNode(kDefNodeBlock, chunkOffset) {}
};

// ---------------------------------------------------------------- reader

// The reader keeps the file text (texts of tokens are zero-terminated in place), its nodes with
// their parameters packed behind them in a chunked arena, and a position table: at most about two
// bytes for each byte of a typical file, and no more while it reads, as nothing is grown by
// doubling or copied once parsed.
class DefReader {
 public:
  // Blocks nested deeper than this fail to parse (the parser recurses once per level).
  static constexpr int kMaxNesting = 256;
  // Offsets in the file are 31-bit: a longer text is refused.
  static constexpr size_t kMaxTextBytes = 0x7FFFFFFFu;

  DefReader();
  ~DefReader();
  DefReader(const DefReader&) = delete;
  DefReader& operator=(const DefReader&) = delete;

  // The grammar of the next Load; a reader without one knows no keywords.
  void SetGrammar(const DefGrammar& grammar) { grammar_ = &grammar; }
  const DefGrammar* Grammar() const { return grammar_; }
  void SetScenarioGrammar();
  void SetScenarioResourceGrammar();
  void SetObjectGrammar();
  void SetUnitTypeGrammar();
  void SetCursorGrammar();
  void SetMissionResourceGrammar();
  void SetEventGrammar();
  void SetWeaponGrammar();
  void SetMenuGrammar();
  void SetCameraMoveGrammar();
  void SetScriptStateGrammar();
  void SetWeatherGrammar();
  void SetUserPathGrammar();

  // Reads a game file through the packed file system and parses it: 0 parsed; -1 a missing file
  // or a syntax error; -2 a size or read failure.
  int Load(std::string_view path);
  // Parses text already in memory (text ends at its end or at a zero byte): 0 or -1.
  int LoadText(std::string_view text);
  // 0 when every nested node stands in a block its grammar row allows; -1 otherwise. Its error
  // text carries the prefix of the current token, which after a successful Load is the EOF.
  int Validate();

  int32_t GetBlockCount() const { return static_cast<int32_t>(top_.size()); }
  // A top-level block, or null for an index out of range.
  DefBlock* GetBlock(int32_t index) const;
  const char* GetErrorText() const { return error_.c_str(); }
  // The keyword of a row of the current grammar's command table ("" when there is no such row).
  const char* GetCommandName(int32_t index) const;
  // Frees text and tree and empties the error text.
  void Clear();

  // The tokens the last Load read (all of the file's after a successful one, the EOF included).
  int32_t GetTokenCount() const { return tokenCount_; }

  // Line and column of a byte offset in the loaded text.
  void Locate(uint32_t offset, int32_t& line, int32_t& column) const;
  // The token of a packed parameter.
  DefToken Unpack(const DefPackedParam& param) const;

 private:
  friend struct DefNode;
  friend class DefChildren;
  struct Chunk;
  // A parameter while its node is parsed: its place and the kind the tokenizer gave it.
  struct ParsedParam {
    uint32_t where;
    int32_t kind;
  };
  // The first byte of a parameter's token that became the zero ending the text before it.
  struct OverwrittenStart {
    uint32_t offset;
    char byte;
  };
  // A reference to a record of the arena: the chunk's row in chunkTable_ above, the record's
  // 4-byte word in the chunk below.
  static constexpr uint32_t kRefWordBits = 14;
  static constexpr size_t kMaxChunks = size_t{1} << (32 - kRefWordBits);
  void* At(uint32_t ref) const {
    return reinterpret_cast<char*>(chunkTable_[ref >> kRefWordBits]) + 4 * (ref & ((1u << kRefWordBits) - 1));
  }
  int LoadOwnedText(std::string&& text);
  void IndexLines();
  void NextToken(DefToken& token);
  // The byte the file held at a parameter's first byte before texts were ended in place.
  char StartByte(uint32_t offset) const;
  void Advance();
  void* Allocate(size_t bytes, size_t align, uint32_t& chunkOffset, uint32_t& ref);
  template <typename Node>
  Node* NewNode(uint32_t keywordOffset, int32_t keywordIndex, uint32_t& ref);
  int ParseFile();
  DefBlock* ParseBlock(int depth, uint32_t& ref);
  bool ParseNode(int depth);
  bool CollectParams(int32_t stop);
  bool CheckParams(int32_t keywordIndex, bool isBlock);
  int ValidateBlock(const DefBlock& block);
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

  const DefGrammar* grammar_ = nullptr;
  std::string error_;
  std::deque<uint32_t> top_;    // references of the top-level blocks
  // The arena of nodes, their parameters and children lists: every chunk by its row, and the
  // one being filled.
  std::vector<Chunk*> chunkTable_;
  Chunk* chunks_ = nullptr;
  std::string source_;          // the file text; token texts point into it
  const char* pos_ = nullptr;   // tokenizer position in source_
  uint32_t end_ = 0;            // where the text ends (its first zero byte)
  std::vector<uint32_t> lineMarks_;        // line and column at every kLineMarkBytes-th byte
  std::vector<uint32_t> zeroedNewlines_;   // newlines that now end a token's text
  std::vector<OverwrittenStart> overwrittenStarts_;  // parameters' first bytes that now end a text
  size_t pendingZero_ = SIZE_MAX;          // end of the last text, zeroed once the next token is read
  uint32_t tokenStart_ = 0;                // first byte of the token just read
  std::vector<ParsedParam> params_;        // parameters of the node being parsed
  std::vector<uint32_t> childStack_;      // children of the blocks being parsed
  int32_t tokenCount_ = 0;
  DefToken current_;
};

inline const uint32_t* DefChildren::First() const {
  return count_ == 0 ? nullptr : static_cast<const uint32_t*>(owner_->At(first_));
}

inline DefNode* DefChildren::Iterator::operator*() const { return static_cast<DefNode*>(owner_->At(*at_)); }

// ---------------------------------------------------------------- writer

// The comment every definition file the game writes begins with.
inline constexpr std::string_view GeneratedFileHeader =
    "#\n# File generated with fast script technology. Do not edit.\n#\n\n";

// "%f" (or "%.<decimals>f") in the C locale whatever the process locale is. A value that is no
// number is written as 0 and an infinity as the largest float, as a file must stay readable.
std::string FormatCFloat(double value, int decimals = 6);

// Builds definition-file text in the game's conventions: integers meant to be read back as
// integers in hexadecimal ("0x%08x", "0x%02x", "0x%x"), numbers meant as floats with "%f", texts
// in double quotes, parameters separated by blanks, commands ended by ";\n". Numbers are always
// written in the C locale.
//
//   DefWriter w;
//   w.Header();
//   w.Block("object2").Str("tank").Hex8(id).Open();        // object2 "tank" 0x0000000a {
//   w.Command(reader.GetCommandName(kHealh)).Int(100).End(); // \thealh 100;
//   w.Close("}\n\n");
class DefWriter {
 public:
  void Header() { out_ += GeneratedFileHeader; }
  // Starts a block line with its keyword at the start of the line.
  DefWriter& Block(std::string_view keyword);
  // Starts a command line; `indent` comes first (a tab inside blocks by convention).
  DefWriter& Command(std::string_view keyword, std::string_view indent = "\t");

  // Parameters, each after one blank.
  DefWriter& Str(std::string_view text);  // "text" (a '"' inside becomes '\'', a zero byte is dropped)
  DefWriter& Word(std::string_view word); // written bare
  DefWriter& Hex8(uint32_t value);        // 0x%08x
  DefWriter& Hex2(uint32_t value);        // 0x%02x
  DefWriter& Hex(uint32_t value);         // 0x%x
  DefWriter& Float(double value, int decimals = 6);  // %f (or %.<decimals>f)
  DefWriter& Int(int32_t value);          // %d (read back as a float)

  // " {\n" after a block line.
  void Open() { out_ += " {\n"; }
  // Ends a command: ";" and `lineEnd`.
  void End(std::string_view lineEnd = "\n") {
    out_ += ';';
    out_ += lineEnd;
  }
  // Ends a block.
  void Close(std::string_view text = "}\n") { out_ += text; }
  void Raw(std::string_view text) { out_ += text; }

  const std::string& Text() const { return out_; }
  std::string Take() { return std::move(out_); }
  void Reset() { out_.clear(); }
  // Writes the text to a game path, through a temporary file renamed over the old one.
  bool Save(std::string_view gamePath) const;

 private:
  std::string out_;
};

}  // namespace kvz
