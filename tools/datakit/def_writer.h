// Definition-file text for fixtures and demo data: a small tree of blocks and commands written
// out through the engine's DefWriter, sample files for every grammar, and large generated
// object files for benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/def_reader.h"

namespace kvz::datakit {

// One parameter as it is to be written.
struct DefValue {
  enum Kind { kStr, kWord, kFloat, kInt, kHex8, kHex2, kHex };
  Kind kind = kStr;
  std::string text;   // kStr, kWord (a bare word or one of or, not, rnd, ( ) ,)
  double number = 0;  // kFloat
  uint32_t bits = 0;  // kInt (as int32), kHex8, kHex2, kHex

  static DefValue Str(std::string_view s) { return {kStr, std::string(s), 0, 0}; }
  static DefValue Word(std::string_view s) { return {kWord, std::string(s), 0, 0}; }
  static DefValue Float(double v) { return {kFloat, {}, v, 0}; }
  static DefValue Int(int32_t v) { return {kInt, {}, 0, static_cast<uint32_t>(v)}; }
  static DefValue Hex8(uint32_t v) { return {kHex8, {}, 0, v}; }
  static DefValue Hex2(uint32_t v) { return {kHex2, {}, 0, v}; }
  static DefValue Hex(uint32_t v) { return {kHex, {}, 0, v}; }
};

// A block (with children) or a command.
struct DefNodeText {
  bool isBlock = false;
  std::string keyword;
  std::vector<DefValue> params;
  std::vector<DefNodeText> children;
};

DefNodeText DefCmd(std::string_view keyword, std::vector<DefValue> params = {});
DefNodeText DefBlk(std::string_view keyword, std::vector<DefValue> params, std::vector<DefNodeText> children);

// Appends one node: blocks as "keyword params {" ... "}", commands as "keyword params;", each
// line indented by one tab per nesting level.
void WriteDefNode(DefWriter& writer, const DefNodeText& node, int depth = 0);
// A whole file of top-level blocks, by default after the generated-file header.
std::string DefFileText(const std::vector<DefNodeText>& blocks, bool header = true);

// A small well-formed file for the grammar of that name (see AllDefGrammars) that loads and
// validates, using blocks at every nesting the grammar allows; "" for an unknown name.
std::string SampleDefFile(std::string_view grammarName);

// An object-grammar file like a saved isle: `blocks` object2 blocks with ids, positions,
// health and so on (about 20 commands each), values drawn from `seed`.
std::string GeneratedObjectFile(int blocks, uint32_t seed);

}  // namespace kvz::datakit
