// Definition-file reader: number and word tokens, positions, every parse and validation error
// with its exact text, the rotating command search, growth past the old fixed limits, the writer
// conventions, loading through the packed file system and the kvz-defcheck check.
#include "base/def_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/def_grammars.h"
#include "base/def_reader_check.h"
#include "base/packed_file_system.h"
#include "datakit/archive_writer.h"
#include "datakit/def_writer.h"
#include "platform/sys.h"
#include "support/temp_dir.h"

namespace kvz {
namespace {

constexpr int32_t kS = kDefParamStr;
constexpr int32_t kN = kDefParamNum;

// A grammar small enough to read at a glance, with every parameter form and parent rule.
const DefGrammar& TestGrammar() {
  static const DefGrammar grammar("test",
                                  {
                                      {"b", {DefParamSpec::kAnyTokens, {}}, {"b"}},  // 0
                                      {"s", {1, {kS}}, {}},                          // 1
                                      {"e", {}, {"b"}},                              // 2
                                      {"both", {}, {}},                              // 3
                                  },
                                  {
                                      {"c", {DefParamSpec::kAnyTokens, {}}, {"b", "s"}},  // 0
                                      {"two", {2, {kN, kN}}, {"b"}},                     // 1
                                      {"nums", {DefParamSpec::kNumList, {}}, {"b"}},     // 2
                                      {"strs", {DefParamSpec::kStrList, {}}, {"b"}},     // 3
                                      {"orphan", {}, {}},                                // 4
                                      {"both", {}, {"b"}},                               // 5
                                      {"sn", {2, {kS, kN}}, {"b"}},                      // 6
                                  });
  return grammar;
}

class DefReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { reader_.SetGrammar(TestGrammar()); }

  // Parses "b { c <token>; }" and returns the command's only parameter.
  DefToken ParamOf(const std::string& token) {
    text_ = "b { c " + token + "; }";
    EXPECT_EQ(reader_.LoadText(text_), 0) << token << ": " << reader_.GetErrorText();
    if (reader_.GetBlockCount() != 1) return DefToken{};
    DefNode* c = reader_.GetBlock(0)->Child(0);
    EXPECT_EQ(c->paramCount, 1) << token;
    return c->Param(0);
  }

  DefReader reader_;
  std::string text_;
};

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// ---------------------------------------------------------------- numbers

TEST_F(DefReaderTest, HexadecimalNumbersArriveAsThe32BitInteger) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"0x80", 128},        {"0X1f", 31},           {"0xffffffff", 0xffffffffu}, {"0x000000001", 1},
      {"0x00", 0},          {"0x7fffffffg", 0x7fffffff}, {"0x12.5", 0x12},     {"0xDEADbeef", 0xdeadbeefu},
      // After the prefix the text is read as "%x" reads it: a sign and a second prefix of its own.
      {"0x0x10", 16},       {"0x0X1f", 31},         {"0x-1", 0xffffffffu},     {"0x-0x10", 0xfffffff0u},
      {"0x-ffffffff", 1},   {"0x0x", 0},            {"0x0xg", 0},              {"0x-0", 0},
  };
  for (const Case& c : cases) {
    const DefToken& t = ParamOf(c.text);
    EXPECT_EQ(t.kind, kDefNum) << c.text;
    EXPECT_EQ(t.AsUint(), c.value) << c.text;
  }
  // The same field read the other way gives the float with that bit pattern: nothing marks the
  // notation, the consumer decides.
  EXPECT_EQ(ParamOf("0x3f800000").AsFloat(), 1.0f);
  EXPECT_EQ(ParamOf("0xffffffff").AsInt(), -1);
}

TEST_F(DefReaderTest, DecimalNumbersArriveAsA32BitFloatFromTheLongestDecimalPrefix) {
  struct Case {
    const char* text;
    float value;
  } cases[] = {
      {"128", 128.0f},   {"-.5", -0.5f},     {"1.2.3", 1.2f},   {"12abc", 12.0f}, {"1e5", 100000.0f},
      {"2.5e-1", 0.25f}, {"7.", 7.0f},       {"-3-4", -3.0f},   {"1e", 1.0f},     {"0.1", 0.1f},
      {"00012", 12.0f},  {"1E2x", 100.0f},   {"3.40282347e38", FLT_MAX},
      // Whole numbers: exact up to 2^24, rounded to the nearest float beyond.
      {"-1234567", -1234567.0f}, {"16777217", 16777216.0f}, {"99999999", 100000000.0f}, {"0000000", 0.0f},
  };
  for (const Case& c : cases) {
    const DefToken& t = ParamOf(c.text);
    EXPECT_EQ(t.kind, kDefNum) << c.text;
    EXPECT_EQ(t.AsFloat(), c.value) << c.text;
  }
  // "-0x10" is no hexadecimal number: its decimal prefix is "-0".
  EXPECT_EQ(ParamOf("-0x10").AsUint(), FloatBits(-0.0f));
  EXPECT_EQ(ParamOf("-0").AsUint(), FloatBits(-0.0f));
  // Beyond the float range: infinite, as a rounding conversion gives.
  EXPECT_EQ(ParamOf("1e39").AsFloat(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ParamOf("-1e400").AsFloat(), -std::numeric_limits<float>::infinity());
}

TEST_F(DefReaderTest, WordsThatLookLikeSpecialNumbersStayWords) {
  for (const char* word : {"inf", "nan", "infinity", "x10"}) {
    const DefToken& t = ParamOf(word);
    EXPECT_EQ(t.kind, kDefStr) << word;
    EXPECT_EQ(t.Text(), word);
  }
}

// ---------------------------------------------------------------- errors

TEST_F(DefReaderTest, EveryParseErrorReportsItsTextAfterTheTokenPrefix) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"\"stray\"", "token STR line 1 col 8: Invalid block found"},
      {"b {} }", "token BRACKET_CLOSE line 1 col 7: Invalid block found"},
      {"b 1 \"x\"", "token EOF line 1 col 8: EOF found while looking for block parameters"},
      {"b ; {}", "token EOL_CHAR line 1 col 4: Invalid block parameter"},
      {"s {}", "token BRACKET_OPEN line 1 col 4: Block has incorrect number of parameters"},
      {"s 5 {}", "token BRACKET_OPEN line 1 col 6: Block has parameter with invalid type"},
      {"b {\n c;", "token EOF line 2 col 4: EOF found while looking for commands"},
      {"b { \"x\"; }", "token STR line 1 col 8: Neither block nor command found into block"},
      {"b { c 1", "token EOF line 1 col 8: Premature end of file while reading command parameters"},
      {"b { c 1 }", "token BRACKET_CLOSE line 1 col 10: Command parameters can be only strings and numbers"},
      {"b { two 1; }", "token EOL_CHAR line 1 col 11: Command has incorrect number of parameters"},
      {"b { two 1 \"x\"; }", "token EOL_CHAR line 1 col 15: Command has parameter with invalid type"},
      {"b { two 1 or; }", "token EOL_CHAR line 1 col 14: Command has parameter with invalid type"},
      {"b { nums 1 \"x\"; }", "token EOL_CHAR line 1 col 16: No-number in number-list"},
      {"b { strs \"x\" 1; }", "token EOL_CHAR line 1 col 16: No-string in string-list"},
      // A token the lexer could not read stops the parser where it stands, and the parser's
      // message replaces the lexer's.
      {"b { c $; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c 0x100000000; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c 0x; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c 0xg; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c 0x-; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c 0x-100000000; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c 0x0x100000000; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c -; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c .; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b { c -inf; }", "token ERROR line 1 col 7: Command parameters can be only strings and numbers"},
      {"b ! {}", "token ERROR line 1 col 3: Invalid block parameter"},
      {"b 1 - {}", "token ERROR line 1 col 5: Invalid block parameter"},
      {"b {\n  ! }", "token ERROR line 2 col 3: Neither block nor command found into block"},
      {"b { c 1; }\n\n  @", "token ERROR line 3 col 3: Invalid block found"},
      {"-", "token ERROR line 1 col 1: Invalid block found"},
      // The parser stops at the first bad place; an earlier parse error wins over a later bad
      // token, and a later message replaces an earlier one.
      {"\"x\" $", "token STR line 1 col 4: Invalid block found"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reader_.LoadText(c.text), -1) << c.text;
    EXPECT_STREQ(reader_.GetErrorText(), c.error) << c.text;
  }
}

TEST_F(DefReaderTest, ValidationErrorsCarryThePrefixOfTheCurrentToken) {
  struct Case {
    const char* text;
    int result;
    const char* error;
  } cases[] = {
      {"b { c; two 1 2; nums; strs; sn \"a\" 1; e { } b { c; } }", 0, ""},
      {"s \"x\" { c 1; }", 0, ""},
      // A command row without parents is never allowed.
      {"b { orphan; }", -1, "token EOF line 1 col 14: Invalid command in block"},
      {"s \"x\" { two 1 2; }", -1, "token EOF line 1 col 19: Invalid command in block"},
      {"s \"x\" { e { } }", -1, "token EOF line 1 col 16: Invalid block in block"},
      {"b {\n b {\n  b {\n   orphan;\n  }\n }\n}", -1, "token EOF line 7 col 2: Invalid command in block"},
      // Top-level blocks themselves are never tested.
      {"e { } both { }", 0, ""},
      // A word in both tables is a block keyword.
      {"b { both { } }", -1, "token EOF line 1 col 15: Invalid block in block"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(reader_.LoadText(c.text), 0) << c.text << ": " << reader_.GetErrorText();
    EXPECT_EQ(reader_.Validate(), c.result) << c.text;
    EXPECT_STREQ(reader_.GetErrorText(), c.error) << c.text;
  }
}

TEST_F(DefReaderTest, TokenKindNamesMatchTheirKinds) {
  const char* names[] = {"STR", "NUM", "BRACKET_OPEN", "BRACKET_CLOSE", "EOL_CHAR", "BLOCK_TOKEN", "COMMAND_TOKEN", "EOF",
                         "or",  "not", "rnd",          "(",             ")",        ",",           "ERROR"};
  for (int32_t k = 0; k <= kDefError; ++k) EXPECT_STREQ(DefTokenKindName(k), names[k]) << k;
  EXPECT_STREQ(DefTokenKindName(15), "Unknown");
  EXPECT_STREQ(DefTokenKindName(-1), "Unknown");
  // The expression tokens name themselves in error texts.
  ASSERT_EQ(reader_.LoadText("b { c; } ("), -1);
  EXPECT_STREQ(reader_.GetErrorText(), "token ( line 1 col 11: Invalid block found");
  ASSERT_EQ(reader_.LoadText("not"), -1);
  EXPECT_STREQ(reader_.GetErrorText(), "token not line 1 col 1: Invalid block found");
}

TEST_F(DefReaderTest, AFailedLoadKeepsTheBlocksBeforeTheError) {
  EXPECT_EQ(reader_.LoadText("b { c; } b { } b { c 1 }"), -1);
  EXPECT_EQ(reader_.GetBlockCount(), 2);
  reader_.Clear();
  EXPECT_EQ(reader_.GetBlockCount(), 0);
  EXPECT_STREQ(reader_.GetErrorText(), "");
  EXPECT_EQ(reader_.GetTokenCount(), 0);
}

// ---------------------------------------------------------------- tokens and tree

TEST_F(DefReaderTest, TokensCarryKindsTextsAndPositions) {
  ASSERT_EQ(reader_.LoadText("# head\nb {\n  c \"x\ny\" 0x10 , word ( ) not or rnd;\n}\n"), 0) << reader_.GetErrorText();
  const DefBlock* b = reader_.GetBlock(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Line(), 2);
  EXPECT_EQ(b->Column(), 1);
  const DefNode* c = b->Child(0);
  ASSERT_EQ(c->paramCount, 9);
  EXPECT_STREQ(c->Keyword(), "c");
  EXPECT_EQ(c->Line(), 3);
  EXPECT_EQ(c->Column(), 3);
  struct Want {
    int32_t kind;
    int32_t line;
    int32_t column;
  } want[] = {{kDefStr, 4, 3},        {kDefNum, 4, 4},        {kDefComma, 4, 10}, {kDefStr, 4, 11},
              {kDefParenOpen, 4, 17}, {kDefParenClose, 4, 19}, {kDefNot, 4, 20},  {kDefOr, 4, 24},
              {kDefRnd, 4, 27}};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(c->Param(i).kind, want[i].kind) << i;
    EXPECT_EQ(c->Param(i).Line(), want[i].line) << i;
    EXPECT_EQ(c->Param(i).Column(), want[i].column) << i;
  }
  EXPECT_EQ(c->Param(0).Text(), "x\ny");
  EXPECT_EQ(c->Param(1).AsUint(), 0x10u);
  EXPECT_STREQ(c->Param(3).CStr(), "word");
  EXPECT_EQ(c->Param(3).keywordIndex, -1);
  // Out of range reads give an empty token, never stray memory.
  EXPECT_EQ(c->Param(9).kind, kDefError);
  EXPECT_EQ(c->Param(-1).Text(), "");
  EXPECT_EQ(b->Child(1), nullptr);
  EXPECT_EQ(reader_.GetBlock(1), nullptr);
  EXPECT_EQ(reader_.GetBlock(-1), nullptr);
}

// A word ends in place at the byte after it, which may be the first byte of the next parameter
// when nothing stands between them: a quote, a sign, a point or a punctuation mark. Each such
// parameter keeps its kind, text, value and place.
TEST_F(DefReaderTest, ParametersRightAfterAWordKeepTheirKindTextValueAndPlace) {
  struct Want {
    int32_t kind;
    const char* text;  // a text's text
    float value;       // a number's value
    int32_t column;
  };
  struct Case {
    std::string text;
    std::vector<Want> params;  // of the first block's first child, or of the block when it has none
  } cases[] = {
      {"b { c w\"q\"; }", {{kDefStr, "w", 0, 7}, {kDefStr, "q", 0, 11}}},
      {"b { c w-2; }", {{kDefStr, "w", 0, 7}, {kDefNum, "", -2.0f, 8}}},
      {"b { c w.5; }", {{kDefStr, "w", 0, 7}, {kDefNum, "", 0.5f, 8}}},
      {"b { c w-0x10; }", {{kDefStr, "w", 0, 7}, {kDefNum, "", -0.0f, 8}}},
      {"b { c w(; }", {{kDefStr, "w", 0, 7}, {kDefParenOpen, "", 0, 9}}},
      {"b { c w); }", {{kDefStr, "w", 0, 7}, {kDefParenClose, "", 0, 9}}},
      {"b { c w,; }", {{kDefStr, "w", 0, 7}, {kDefComma, "", 0, 9}}},
      {"b { c w\"\"; }", {{kDefStr, "w", 0, 7}, {kDefStr, "", 0, 10}}},
      {"b { c w\"q\"x-1,y(not; }",
       {{kDefStr, "w", 0, 7},
        {kDefStr, "q", 0, 11},
        {kDefStr, "x", 0, 11},
        {kDefNum, "", -1.0f, 12},
        {kDefComma, "", 0, 15},
        {kDefStr, "y", 0, 15},
        {kDefParenOpen, "", 0, 17},
        {kDefNot, "", 0, 17}}},
      // Keywords end in place the same way.
      {"b { c-1.5; }", {{kDefNum, "", -1.5f, 6}}},
      {"b { c\"s\"; }", {{kDefStr, "s", 0, 9}}},
      {"b { two.5 -2; }", {{kDefNum, "", 0.5f, 8}, {kDefNum, "", -2.0f, 11}}},
      {"b-1\"s\"( { }", {{kDefNum, "", -1.0f, 2}, {kDefStr, "s", 0, 7}, {kDefParenOpen, "", 0, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(reader_.LoadText(c.text), 0) << reader_.GetErrorText();
    const DefBlock* b = reader_.GetBlock(0);
    ASSERT_NE(b, nullptr);
    const DefNode* node = b->ChildCount() > 0 ? b->Child(0) : b;
    ASSERT_EQ(node->paramCount, static_cast<int32_t>(c.params.size()));
    for (size_t i = 0; i < c.params.size(); ++i) {
      const Want& want = c.params[i];
      const DefToken t = node->Param(static_cast<int32_t>(i));
      EXPECT_EQ(t.kind, want.kind) << i;
      EXPECT_EQ(t.Line(), 1) << i;
      EXPECT_EQ(t.Column(), want.column) << i;
      EXPECT_EQ(t.Text(), want.text) << i;
      EXPECT_EQ(std::strlen(t.CStr()), std::strlen(want.text)) << i;
      if (want.kind == kDefNum) {
        EXPECT_EQ(t.AsUint(), FloatBits(want.value)) << i;
      }
    }
  }
}

// The reader ends texts in place and finds positions from its marks every few kilobytes: every
// parameter still reports the line and column of the text as written, past newlines that ended a
// word, words ended directly by a number, and lines longer than a mark.
TEST_F(DefReaderTest, PositionsHoldAcrossLongTextsWithTextsEndedInPlace) {
  struct Want {
    size_t offset;
    int32_t kind;
    std::string text;
    float value;
  };
  std::string text = "b {\n";
  std::vector<std::vector<Want>> commands;
  std::vector<size_t> keywords;
  for (int i = 0; i < 400; ++i) {
    std::vector<Want> params;
    keywords.push_back(text.size() + 1);
    text += " c ";
    const std::string word = "w" + std::to_string(i);
    params.push_back({text.size(), kDefStr, word, 0.0f});
    text += word + "\n";
    params.push_back({text.size(), kDefNum, "", -1.5f});
    text += "-1.5 x";
    params.push_back({text.size() - 1, kDefStr, "x", 0.0f});
    params.push_back({text.size(), kDefNum, "", -2.0f});
    text += "-2 ";
    if (i % 50 == 7) text += std::string(5000, ' ');
    text += "\"q" + std::to_string(i) + "\"";
    params.push_back({text.size(), kDefStr, "q" + std::to_string(i), 0.0f});  // after its closing quote
    text += ";\n";
    commands.push_back(params);
  }
  text += "}\n";
  auto lineOf = [&](size_t offset) { return 1 + static_cast<int32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n')); };
  auto columnOf = [&](size_t offset) {
    const size_t newline = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    return static_cast<int32_t>(newline == std::string::npos || offset == 0 ? offset + 1 : offset - newline);
  };
  ASSERT_EQ(reader_.LoadText(text), 0) << reader_.GetErrorText();
  const DefBlock* b = reader_.GetBlock(0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->ChildCount(), 400);
  for (int i = 0; i < 400; ++i) {
    const DefNode* c = b->Child(i);
    SCOPED_TRACE(i);
    EXPECT_STREQ(c->Keyword(), "c");
    EXPECT_EQ(c->Line(), lineOf(keywords[static_cast<size_t>(i)]));
    EXPECT_EQ(c->Column(), columnOf(keywords[static_cast<size_t>(i)]));
    const std::vector<Want>& want = commands[static_cast<size_t>(i)];
    ASSERT_EQ(c->paramCount, static_cast<int32_t>(want.size()));
    for (size_t p = 0; p < want.size(); ++p) {
      const DefToken t = c->Param(static_cast<int32_t>(p));
      EXPECT_EQ(t.kind, want[p].kind) << p;
      EXPECT_EQ(t.Line(), lineOf(want[p].offset)) << p;
      EXPECT_EQ(t.Column(), columnOf(want[p].offset)) << p;
      if (want[p].kind == kDefStr) {
        EXPECT_EQ(t.Text(), want[p].text) << p;
        EXPECT_EQ(std::strlen(t.CStr()), want[p].text.size()) << p;
      } else {
        EXPECT_EQ(t.AsFloat(), want[p].value) << p;
      }
    }
  }
  // The EOF after the last block is where Validate's errors point.
  EXPECT_EQ(reader_.Validate(), 0);
}

TEST_F(DefReaderTest, KeywordsAreLookedUpCaseSensitivelyBlocksFirst) {
  ASSERT_EQ(reader_.LoadText("b { c B C; both { } }"), 0) << reader_.GetErrorText();
  const DefBlock* b = reader_.GetBlock(0);
  EXPECT_EQ(b->KeywordIndex(), 0);
  const DefNode* c = b->Child(0);
  EXPECT_TRUE(c->IsCommand());
  EXPECT_EQ(c->KeywordIndex(), 0);
  EXPECT_EQ(c->Param(0).kind, kDefStr);
  EXPECT_EQ(c->Param(1).kind, kDefStr);
  // "both" is in both tables: as a parameter it is a block keyword, which no parameter may be.
  ASSERT_EQ(reader_.LoadText("b { c both; }"), -1);
  EXPECT_STREQ(reader_.GetErrorText(), "token BLOCK_TOKEN line 1 col 7: Command parameters can be only strings and numbers");
  ASSERT_EQ(reader_.LoadText("b { both { } }"), 0);
  EXPECT_TRUE(reader_.GetBlock(0)->Child(0)->IsBlock());
  EXPECT_EQ(reader_.GetBlock(0)->Child(0)->KeywordIndex(), 3);
}

TEST_F(DefReaderTest, EmptyAndCommentOnlyTextsHaveNoBlocks) {
  for (const char* text : {"", "   \n\t\r\n", "# only a comment", "# one\n  # two\n\n#three\n"}) {
    EXPECT_EQ(reader_.LoadText(text), 0) << text;
    EXPECT_EQ(reader_.GetBlockCount(), 0);
  }
  // The text ends at a zero byte, as the reader's zero-ended file buffer does.
  EXPECT_EQ(reader_.LoadText(std::string_view("b { }\0 garbage \"", 16)), 0);
  EXPECT_EQ(reader_.GetBlockCount(), 1);
}

TEST_F(DefReaderTest, AStringRunningToTheEndIsTheLastTokenAndTheParserReportsTheEnd) {
  EXPECT_EQ(reader_.LoadText("b { c \"abc\ndef"), -1);
  EXPECT_STREQ(reader_.GetErrorText(), "token EOF line 2 col 4: Premature end of file while reading command parameters");
}

TEST_F(DefReaderTest, FindNextCommandRotatesThroughMatchingCommands) {
  ASSERT_EQ(reader_.LoadText("b { c 1; two 1 2; c 2; }"), 0);
  DefBlock* b = reader_.GetBlock(0);
  EXPECT_EQ(b->FindNextCommand(0), b->Child(2));
  EXPECT_EQ(b->FindNextCommand(0), b->Child(0));
  EXPECT_EQ(b->FindNextCommand(0), b->Child(2));
  // A keyword that is not there leaves the cursor alone.
  EXPECT_EQ(b->FindNextCommand(4), nullptr);
  EXPECT_EQ(b->FindNextCommand(0), b->Child(0));
  // The only match is found again and again, including the cursor's own child.
  EXPECT_EQ(b->FindNextCommand(1), b->Child(1));
  EXPECT_EQ(b->FindNextCommand(1), b->Child(1));

  ASSERT_EQ(reader_.LoadText("b { } b { e { } nums 1; }"), 0);
  EXPECT_EQ(reader_.GetBlock(0)->FindNextCommand(0), nullptr);
  // Block e and command nums share the index 2; only the command is a command.
  DefBlock* mixed = reader_.GetBlock(1);
  EXPECT_EQ(mixed->FindNextCommand(2), mixed->Child(1));
  EXPECT_EQ(mixed->FindNextCommand(2), mixed->Child(1));
}

TEST_F(DefReaderTest, GetCommandNameGivesTheRowKeyword) {
  EXPECT_STREQ(reader_.GetCommandName(1), "two");
  EXPECT_STREQ(reader_.GetCommandName(6), "sn");
  EXPECT_STREQ(reader_.GetCommandName(7), "");
  EXPECT_STREQ(reader_.GetCommandName(-1), "");
  DefReader bare;
  EXPECT_STREQ(bare.GetCommandName(0), "");
  // Without a grammar every word is a string, so nothing opens a block.
  EXPECT_EQ(bare.LoadText("b { }"), -1);
  EXPECT_STREQ(bare.GetErrorText(), "token STR line 1 col 1: Invalid block found");
}

// ---------------------------------------------------------------- no fixed limits

TEST_F(DefReaderTest, LargeFilesGrowPastTheOldFixedLimits) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "b { }\n";
  text += "b {\n";
  for (int i = 0; i < 20000; ++i) text += " c " + std::to_string(i) + ";\n";
  text += " c";
  for (int i = 0; i < 500; ++i) text += " 0x" + std::to_string(i);
  text += ";\n c \"" + std::string(5000, 'q') + "\" " + std::string(700, 'w') + ";\n}\n";
  ASSERT_EQ(reader_.LoadText(text), 0) << reader_.GetErrorText();
  ASSERT_EQ(reader_.GetBlockCount(), 3001);
  const DefBlock* big = reader_.GetBlock(3000);
  ASSERT_EQ(big->ChildCount(), 20002);
  EXPECT_EQ(big->Child(19999)->Param(0).AsFloat(), 19999.0f);
  EXPECT_EQ(big->Child(20000)->paramCount, 500);
  EXPECT_EQ(big->Child(20000)->Param(499).AsUint(), 0x499u);
  EXPECT_EQ(big->Child(20001)->Param(0).Text(), std::string(5000, 'q'));
  EXPECT_EQ(big->Child(20001)->Param(1).Text(), std::string(700, 'w'));
}

TEST_F(DefReaderTest, ChildrenResolveAcrossArenaChunksAndRecordsOfTheirOwn) {
  // Commands and nested blocks over many arena chunks, with a command too large to share a
  // chunk among them: iteration and indexing find every child, in file order, with its kind and
  // its parameters.
  struct Expected {
    bool block;
    int32_t params;
    float first;
  };
  std::vector<Expected> expected;
  std::string text = "b {\n";
  for (int i = 0; i < 6000; ++i) {
    text += " c " + std::to_string(i) + ";\n";
    expected.push_back({false, 1, static_cast<float>(i)});
    if (i % 100 == 0) {
      text += " b " + std::to_string(i + 1) + " { c; }\n";
      expected.push_back({true, 1, static_cast<float>(i + 1)});
    }
    if (i == 3000) {
      text += " c";
      for (int j = 0; j < 3000; ++j) text += " " + std::to_string(j + 7);
      text += ";\n";
      expected.push_back({false, 3000, 7.0f});
    }
  }
  text += "}\n";
  ASSERT_EQ(reader_.LoadText(text), 0) << reader_.GetErrorText();
  const DefBlock* block = reader_.GetBlock(0);
  ASSERT_EQ(block->children.size(), expected.size());
  size_t i = 0;
  for (const DefNode* child : block->children) {
    ASSERT_EQ(child, block->Child(static_cast<int32_t>(i))) << i;
    EXPECT_EQ(child->IsBlock(), expected[i].block) << i;
    EXPECT_EQ(child->KeywordIndex(), 0) << i;
    EXPECT_EQ(child->paramCount, expected[i].params) << i;
    EXPECT_EQ(child->Param(0).AsFloat(), expected[i].first) << i;
    if (child->IsBlock()) {
      EXPECT_EQ(child->AsBlock()->ChildCount(), 1) << i;
    }
    ++i;
  }
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(block->Child(3032)->Param(2999).AsFloat(), 3006.0f);
}

TEST_F(DefReaderTest, NestingBeyondTheLimitFailsCleanly) {
  std::string ok, deep;
  for (int i = 0; i < DefReader::kMaxNesting; ++i) ok += "b{";
  ok += std::string(DefReader::kMaxNesting, '}');
  EXPECT_EQ(reader_.LoadText(ok), 0) << reader_.GetErrorText();
  EXPECT_EQ(reader_.Validate(), 0);
  for (int i = 0; i < 100000; ++i) deep += "b{";
  EXPECT_EQ(reader_.LoadText(deep), -1);
  EXPECT_EQ(std::string(reader_.GetErrorText()),
            "token BLOCK_TOKEN line 1 col " + std::to_string(2 * DefReader::kMaxNesting + 1) + ": Blocks nested too deeply");
}

// ---------------------------------------------------------------- writer

TEST(DefWriterTest, FormatsFollowTheGameConventions) {
  DefWriter w;
  w.Command("k").Hex8(0xab).Hex2(5).Hex2(0x1234).Hex(0x1f).Hex(0).Float(1.5).Float(-0.125, 2).Int(-7).Str("a\"b").Word("w").End();
  w.Command("n", "").Float(std::nan("")).Float(std::numeric_limits<double>::infinity()).End("\n\n");
  EXPECT_EQ(w.Text(),
            "\tk 0x000000ab 0x05 0x1234 0x1f 0x0 1.500000 -0.12 -7 \"a'b\" w;\n"
            "n 0.000000 340282346638528859811704183484516925440.000000;\n\n");
  w.Reset();
  w.Block("object2").Str(std::string_view("x\0y", 3)).Hex8(10).Open();
  w.Close("}\n\n");
  EXPECT_EQ(w.Text(), "object2 \"xy\" 0x0000000a {\n}\n\n");
}

TEST(DefWriterTest, HeaderAndValuesRoundTripThroughTheReader) {
  DefWriter w;
  w.Header();
  EXPECT_EQ(w.Text(), "#\n# File generated with fast script technology. Do not edit.\n#\n\n");
  w.Raw("resource {\n");
  DefReader names;
  names.SetMissionResourceGrammar();
  w.Command(names.GetCommandName(defkw::mission_resource::kWeatherData))
      .Hex(3)
      .Float(1.25)
      .Float(-2)
      .Float(1e-7)
      .Hex2(2)
      .Float(123456.789)
      .Float(0.5)
      .Hex8(0xdeadbeef)
      .Hex8(0x80000000u)
      .End();
  w.Command(names.GetCommandName(defkw::mission_resource::kMissionName)).Str("Isle \"one\"").End();
  w.Close();

  DefReader r;
  r.SetMissionResourceGrammar();
  ASSERT_EQ(r.LoadText(w.Text()), 0) << r.GetErrorText();
  ASSERT_EQ(r.Validate(), 0) << r.GetErrorText();
  ASSERT_EQ(r.GetBlockCount(), 1);
  DefBlock* block = r.GetBlock(0);
  DefCommand* data = block->FindNextCommand(defkw::mission_resource::kWeatherData);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->Param(0).AsUint(), 3u);
  EXPECT_EQ(data->Param(1).AsFloat(), 1.25f);
  EXPECT_EQ(data->Param(2).AsFloat(), -2.0f);
  EXPECT_EQ(data->Param(3).AsFloat(), 0.0f);  // six decimals
  EXPECT_EQ(data->Param(4).AsUint(), 2u);
  EXPECT_EQ(data->Param(5).AsFloat(), 123456.789f);
  EXPECT_EQ(data->Param(6).AsFloat(), 0.5f);
  EXPECT_EQ(data->Param(7).AsUint(), 0xdeadbeefu);
  EXPECT_EQ(data->Param(8).AsInt(), INT32_MIN);
  DefCommand* name = block->FindNextCommand(defkw::mission_resource::kMissionName);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->Param(0).CStr(), "Isle 'one'");
}

TEST(DefWriterTest, SaveWritesTheFileAtAGamePath) {
  test::TempDir dir;
  test::ScopedChdir cd(dir.path());
  ASSERT_TRUE(platform::CreateDirectories("save\\work"));
  DefWriter w;
  w.Header();
  w.Block("weather").Open();
  w.Command("time").Float(360).End();
  w.Close();
  ASSERT_TRUE(w.Save("save\\work\\weather.def"));
  EXPECT_EQ(dir.Read("save/work/weather.def"), w.Text());
}

TEST(DefWriterTest, GeneratedObjectFilesParseAndValidate) {
  std::string text = datakit::GeneratedObjectFile(200, 7);
  EXPECT_EQ(text, datakit::GeneratedObjectFile(200, 7));
  DefReader r;
  r.SetObjectGrammar();
  ASSERT_EQ(r.LoadText(text), 0) << r.GetErrorText();
  ASSERT_EQ(r.Validate(), 0) << r.GetErrorText();
  ASSERT_EQ(r.GetBlockCount(), 200);
  for (int32_t i = 0; i < 200; ++i) {
    DefBlock* b = r.GetBlock(i);
    EXPECT_EQ(b->KeywordIndex(), defkw::object::kBlockObject2);
    EXPECT_EQ(b->Param(1).AsUint(), 0x10000000u + static_cast<uint32_t>(i));
    EXPECT_NE(b->FindNextCommand(defkw::object::kPosition), nullptr);
  }
}

// ---------------------------------------------------------------- loading through the file system

class DefReaderFileTest : public ::testing::Test {
 protected:
  void SetUp() override { FileSystem().UnmountAll(); }
  void TearDown() override { FileSystem().UnmountAll(); }
  test::TempDir dir_;
  test::ScopedChdir cd_{dir_.path()};
};

TEST_F(DefReaderFileTest, LoadsFromTheArchiveAndLooseFilesWin) {
  // A file of several 4 KB blocks, so it is read in more than one piece.
  std::string weapons;
  for (int i = 0; i < 200; ++i) weapons += "# padding line " + std::to_string(i) + "\n";
  weapons += datakit::SampleDefFile("weapon");
  datakit::ArchiveWriter w;
  datakit::ArchiveFileOptions packed;
  packed.method = datakit::kMethodBlocks4K;
  ASSERT_TRUE(w.AddFile("data\\weapons\\cannon\\def", weapons, packed));
  ASSERT_TRUE(w.AddFile("data\\weapons\\mg\\def", "weapon \"archived\" { }"));
  dir_.Write("data/system.fs", w.Build());
  dir_.Write("data/Weapons/MG/def", "weapon \"loose\" { shot_sound \"rat\"; }");
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);

  DefReader r;
  r.SetWeaponGrammar();
  ASSERT_EQ(r.Load("DATA\\WEAPONS\\CANNON\\DEF"), 0) << r.GetErrorText();
  ASSERT_EQ(r.Validate(), 0);
  ASSERT_EQ(r.GetBlockCount(), 1);
  EXPECT_STREQ(r.GetBlock(0)->Param(0).CStr(), "cannon");
  DefCommand* sound = r.GetBlock(0)->FindNextCommand(defkw::weapon::kShotSound);
  ASSERT_NE(sound, nullptr);
  EXPECT_STREQ(sound->Param(0).CStr(), "boom");
  EXPECT_EQ(sound->Line(), 206);

  ASSERT_EQ(r.Load("data\\weapons\\mg\\def"), 0) << r.GetErrorText();
  EXPECT_STREQ(r.GetBlock(0)->Param(0).CStr(), "loose");
}

TEST_F(DefReaderFileTest, MissingEmptyBadAndUnreadableFiles) {
  DefReader r;
  r.SetWeaponGrammar();
  // No token yet: the text is the message alone.
  EXPECT_EQ(r.Load("data\\weapons\\none\\def"), -1);
  EXPECT_STREQ(r.GetErrorText(), "File doesn't exist: data\\weapons\\none\\def");
  EXPECT_EQ(r.GetBlockCount(), 0);

  dir_.Write("data/weapons/empty/def", "");
  EXPECT_EQ(r.Load("data\\weapons\\empty\\def"), 0);
  EXPECT_EQ(r.GetBlockCount(), 0);
  EXPECT_STREQ(r.GetErrorText(), "");

  dir_.Write("data/weapons/bad/def", "weapon \"w\" {\n\tshot_sound \"a\" 1;\n}\n");
  EXPECT_EQ(r.Load("data\\weapons\\bad\\def"), -1);
  EXPECT_STREQ(r.GetErrorText(), "token EOL_CHAR line 2 col 19: Command has incorrect number of parameters");

  // An archived file whose block unpacks short cannot be read: -2.
  datakit::ArchiveWriter w;
  datakit::ArchiveFileOptions spoiled;
  spoiled.method = datakit::kMethodBlocks4K;
  spoiled.faultBlock = 0;
  spoiled.blockFault = datakit::BlockFault::kShortBlock;
  ASSERT_TRUE(w.AddFile("data\\weapons\\broken\\def", datakit::SampleDefFile("weapon"), spoiled));
  dir_.Write("data/system.fs", w.Build());
  ASSERT_EQ(FileSystem().Mount("data\\system.fs", 0), 1);
  EXPECT_EQ(r.Load("data\\weapons\\broken\\def"), -2);
  EXPECT_STREQ(r.GetErrorText(), "File doesn't exist: data\\weapons\\broken\\def");
  EXPECT_EQ(r.GetBlockCount(), 0);
}

// ---------------------------------------------------------------- kvz-defcheck

TEST(DefCheckTest, PrintsOkOrTheReadersErrorText) {
  test::TempDir dir;
  dir.Write("good.def", datakit::SampleDefFile("weapon"));
  dir.Write("syntax.def", "weapon \"gun\" {\n\tshot_sound \"boom\"\n}\n");
  dir.Write("nesting.def", "menu \"m\" {\n\tbutton \"b\" {\n\t}\n}\n");
  std::string out;
  EXPECT_EQ(DefCheckFile("weapon", dir.Path("good.def"), out), kDefCheckOk);
  EXPECT_EQ(out, "ok");
  EXPECT_EQ(DefCheckFile("weapon", dir.Path("syntax.def"), out), kDefCheckFailed);
  EXPECT_EQ(out, "token BRACKET_CLOSE line 3 col 2: Command parameters can be only strings and numbers");
  EXPECT_EQ(DefCheckFile("menu", dir.Path("nesting.def"), out), kDefCheckFailed);
  EXPECT_EQ(out, "token EOF line 5 col 1: Invalid block in block");
  // The same file under another grammar: its keywords are plain words there.
  EXPECT_EQ(DefCheckFile("cursor", dir.Path("good.def"), out), kDefCheckFailed);
  EXPECT_EQ(out, "token STR line 5 col 1: Invalid block found");
  const std::string missing = dir.Path(std::string(1500, 'm') + ".def");
  EXPECT_EQ(DefCheckFile("weapon", missing, out), kDefCheckFailed);
  EXPECT_EQ(out, "File doesn't exist: " + missing);
  EXPECT_EQ(DefCheckFile("weapon", dir.path(), out), kDefCheckFailed);
  EXPECT_EQ(DefCheckFile("weapons", dir.Path("good.def"), out), kDefCheckUsage);
  EXPECT_NE(out.find("user_path"), std::string::npos);
}

}  // namespace
}  // namespace kvz
