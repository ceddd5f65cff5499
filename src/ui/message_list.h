// Short columns of timed text lines at a fixed screen position: a line shows for its show time,
// fades over its fade time (game time, so lines stand still while the game is paused) and goes;
// a full column drops its oldest line. The four program-wide lists of a mission live here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kvz {

struct MessageLine {
  std::unique_ptr<std::string> text;  // null = empty slot
  float start = 0.0f;                 // game time; -1 = expired
  float showTime = 0.0f;
  float fadeTime = 0.0f;
  uint32_t color = 0;  // 0xRRGGBB
  uint32_t flags = 0;  // bit 0 small font
};

constexpr uint32_t kMessageSmallFont = 0x1;

class MessageList {
 public:
  MessageList(int count, int x, int y);
  virtual ~MessageList();
  MessageList(const MessageList&) = delete;
  MessageList& operator=(const MessageList&) = delete;

  // Frees every line; the settings stay.
  void Clear();
  // showTime or fadeTime -1 and colour -1 take the list's defaults; a null text adds nothing.
  void Add(const char* text, float showTime = -1.0f, float fadeTime = -1.0f, int32_t colour = -1,
           bool smallFont = false, bool forceScroll = false);
  // Draws the lines from (x, y) down; `clearBelow` above 0 is the bottom edge of something drawn
  // over the top of the screen (the mission's text box): the lines then start 4 pixels under it
  // when y lies higher. `clearRightOf` above 0 is the right edge of a window docked at the left
  // edge (a building's or unit's panel): the lines then start 8 pixels right of it when x lies
  // further left, so that none is written across the window.
  void Draw(float gameTime, int clearBelow = 0, int clearRightOf = 0);
  // Where Draw puts the first line: y, or 4 pixels under `clearBelow` when y lies higher.
  int FirstLineY(int clearBelow) const { return clearBelow > 0 && y < clearBelow + 4 ? clearBelow + 4 : y; }
  // The bottom edge of the last line Draw(…, clearBelow) would write, 0 when the list holds none.
  int LinesBottom(int clearBelow) const;
  // The columns the lines Draw(…, …, clearRightOf) would write span: from the leftmost line's
  // start to the rightmost line's end; false, with nothing set, when the list holds none.
  bool LinesSpan(int clearRightOf, int& left, int& right) const;
  // Where Draw starts the lines: x, or 8 pixels right of `clearRightOf` when x lies further left.
  int FirstLineX(int clearRightOf) const {
    return clearRightOf > 0 && x < clearRightOf + 8 ? clearRightOf + 8 : x;
  }

  int Count() const { return count_; }
  const MessageLine& Line(int index) const { return slots_[static_cast<size_t>(index)]; }
  // The alpha (0..255) a line would be drawn with at `gameTime`; -1 for an empty or gone line.
  int LineAlpha(int index, float gameTime) const;

  int x;
  int y;
  int centreWidth = -1;  // above 0: lines are centred within it
  float defaultShowTime = 2.0f;
  float defaultFadeTime = 2.0f;
  uint32_t defaultColor = 0xffffff;
  uint32_t opaqueAlpha = 0xff000000u;
  float fadeAlpha = 255.0f;
  bool fading = true;
  bool shadow = false;

 private:
  std::unique_ptr<MessageLine[]> slots_;
  int count_;
};

// The four lists of the program: game messages, network messages (centred), chat, and the
// computer players' status lines (drawn only while the game state's display flag is set).
MessageList& GameMessages();
MessageList& NetMessages();
MessageList& ChatMessages();
MessageList& AIStatusMessages();

// Every mission load: the four lists emptied and given their mission settings for the screen.
void ConfigureMessageListsForMission();
// The lists back at their construction values (tests).
void ResetMessageLists();
// Draws the game, network and chat lists, and the status list while the display flag is set.
void DrawMessageLists(float gameTime);

}  // namespace kvz
