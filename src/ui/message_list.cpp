// The timed message columns and the four lists of a mission; see message_list.h.
#include "ui/message_list.h"

#include <algorithm>
#include <utility>

#include "game/frame_state.h"
#include "game/game_state.h"
#include "render/font.h"
#include "render/renderer.h"
#include "ui/ui_draw.h"

namespace kvz {

// Keeps arrays of text slots that are drawn as columns, one slot to a row. Add stamps a line with
// the game time and puts it under the newest one, or shifts the column up when the last slot is
// taken. Draw gets each line's alpha from its age, marks a faded line with a negative start and
// frees it on the following call, so lines expire through drawing. LinesBottom and LinesSpan
// repeat Draw's layout without drawing and must change along with it.
MessageList::MessageList(int count, int x, int y)
    : x(x), y(y), slots_(new MessageLine[static_cast<size_t>(std::max(count, 1))]), count_(std::max(count, 1)) {}

MessageList::~MessageList() { Clear(); }

void MessageList::Clear() {
  for (int i = 0; i < count_; ++i) {
    slots_[static_cast<size_t>(i)].text.reset();
    slots_[static_cast<size_t>(i)].start = 0.0f;
  }
}

void MessageList::Add(const char* text, float showTime, float fadeTime, int32_t colour, bool smallFont,
                      bool forceScroll) {
  if (text == nullptr) return;
  int slot = 0;
  // The constructor raises the count to at least 1, so count_ - 1 is a valid index. An expired
  // line still fills its slot until Draw frees it.
  if (slots_[static_cast<size_t>(count_ - 1)].text || forceScroll) {
    // Scroll: the oldest line goes and the new one takes the last slot.
    for (int i = 0; i + 1 < count_; ++i) slots_[static_cast<size_t>(i)] = std::move(slots_[static_cast<size_t>(i + 1)]);
    // The move takes the text out of the last slot but leaves its start, times and flags, so the
    // whole slot is put back to defaults.
    slots_[static_cast<size_t>(count_ - 1)] = MessageLine{};
    slot = count_ - 1;
  } else {
    // Below the newest line; slots freed above it by expiry are not filled again.
    int newest = -1;
    for (int i = count_ - 1; i >= 0; --i) {
      if (slots_[static_cast<size_t>(i)].text) {
        newest = i;
        break;
      }
    }
    // With lines in slots 1 and 2 and slot 0 freed, newest is 2 and the new line takes slot 3; an
    // empty list gives -1 and so slot 0. The last slot is free here, so the result stays below
    // count_.
    slot = newest + 1;
  }
  MessageLine& line = slots_[static_cast<size_t>(slot)];
  line.text = std::make_unique<std::string>(text);
  line.flags = smallFont ? kMessageSmallFont : 0u;
  line.start = GetFrameState().GameTime();
  line.showTime = showTime == -1.0f ? defaultShowTime : showTime;
  line.fadeTime = fadeTime == -1.0f ? defaultFadeTime : fadeTime;
  // Masking to 24 bits keeps the top byte clear, so Draw can put the alpha there with a plain OR.
  line.color = colour == -1 ? defaultColor : (static_cast<uint32_t>(colour) & 0xffffffu);
}

namespace {

// The alpha of a line `age` seconds old, and whether it has gone.
uint32_t AlphaAt(const MessageList& list, const MessageLine& line, float age, bool& gone) {
  gone = false;
  // With fading off a line keeps this alpha for good, so such a list loses lines by scrolling or
  // Clear alone.
  if (age <= line.showTime || !list.fading) return list.opaqueAlpha >> 24;
  age -= line.showTime;
  // A fade time of 0 ends here too, since age is above 0 by now, so the division below never sees
  // a zero.
  if (age > line.fadeTime) {
    gone = true;
    return 0;
  }
  const float value = list.fadeAlpha * (line.fadeTime - age) / line.fadeTime;
  return static_cast<uint32_t>(std::min(255, static_cast<int>(value)));
}

}  // namespace

int MessageList::LineAlpha(int index, float gameTime) const {
  if (index < 0 || index >= count_) return -1;
  const MessageLine& line = slots_[static_cast<size_t>(index)];
  if (!line.text || line.start < 0.0f) return -1;
  bool gone = false;
  const uint32_t alpha = AlphaAt(*this, line, gameTime - line.start, gone);
  return static_cast<int>(alpha);
}

int MessageList::LinesBottom(int clearBelow) const {
  const UiFont normal = PlainFont(kFontSlotNormal);
  const UiFont small = PlainFont(kFontSlotMenu);
  int lineY = FirstLineY(clearBelow);
  int bottom = 0;
  for (int i = 0; i < count_; ++i) {
    const MessageLine& line = slots_[static_cast<size_t>(i)];
    if (!line.text || line.start < 0.0f) {
      // An empty slot takes a row of the normal font, just as in Draw, so the lines under a gap
      // are measured where they are drawn.
      lineY += static_cast<int>(TextHeight(normal, nullptr)) + 1;
      continue;
    }
    const UiFont& font = (line.flags & kMessageSmallFont) ? small : normal;
    lineY += static_cast<int>(TextHeight(font, line.text->c_str())) + 1;
    bottom = lineY;
  }
  return bottom;
}

bool MessageList::LinesSpan(int clearRightOf, int& left, int& right) const {
  const UiFont normal = PlainFont(kFontSlotNormal);
  const UiFont small = PlainFont(kFontSlotMenu);
  bool any = false;
  for (int i = 0; i < count_; ++i) {
    const MessageLine& line = slots_[static_cast<size_t>(i)];
    if (!line.text || line.start < 0.0f) continue;
    const UiFont& font = (line.flags & kMessageSmallFont) ? small : normal;
    const int width = static_cast<int>(TextWidth(font, line.text->c_str()));
    int lineX = FirstLineX(clearRightOf);
    if (centreWidth > 0) lineX += (centreWidth - width) / 2;
    left = any ? std::min(left, lineX) : lineX;
    right = any ? std::max(right, lineX + width) : lineX + width;
    any = true;
  }
  return any;
}

void MessageList::Draw(float gameTime, int clearBelow, int clearRightOf) {
  crSetRenderMode(3);
  const UiFont normal = PlainFont(kFontSlotNormal);
  const UiFont small = PlainFont(kFontSlotMenu);
  int lineY = FirstLineY(clearBelow);
  for (int i = 0; i < count_; ++i) {
    MessageLine& line = slots_[static_cast<size_t>(i)];
    // Marked by an earlier Draw. Freeing the text opens the slot, while its row stays as a gap so
    // the lines below keep their places.
    if (line.text && line.start < 0.0f) {
      line.text.reset();
      line.start = 0.0f;
    }
    if (!line.text) {
      lineY += static_cast<int>(TextHeight(normal, nullptr)) + 1;
      continue;
    }
    bool gone = false;
    const uint32_t alpha = AlphaAt(*this, line, gameTime - line.start, gone) << 24;
    if (gone) line.start = -1.0f;
    const UiFont& font = (line.flags & kMessageSmallFont) ? small : normal;
    const char* text = line.text->c_str();
    int lineX = FirstLineX(clearRightOf);
    if (centreWidth > 0) lineX += (centreWidth - static_cast<int>(TextWidth(font, text))) / 2;
    if (shadow) DrawText(font, lineX + 1, lineY + 1, text, alpha);
    DrawText(font, lineX, lineY, text, alpha | line.color);
    lineY += static_cast<int>(TextHeight(font, text)) + 1;
  }
}

// ---------------------------------------------------------------- the program's lists

namespace {

struct ProgramLists {
  MessageList game{12, 16, 16};
  MessageList net{12, 16, 16};
  MessageList chat{12, 16, 16};
  MessageList status{32, 256, 16};
};

ProgramLists& Lists() {
  static ProgramLists lists;
  return lists;
}

// A list back at its construction values, its lines gone.
void Reconstruct(MessageList& list, int x, int y) {
  // Copying is deleted, so the settings are put back one by one; the values repeat the header's
  // initialisers and must change with them.
  list.Clear();
  list.x = x;
  list.y = y;
  list.centreWidth = -1;
  list.defaultShowTime = 2.0f;
  list.defaultFadeTime = 2.0f;
  list.defaultColor = 0xffffff;
  list.opaqueAlpha = 0xff000000u;
  list.fadeAlpha = 255.0f;
  list.fading = true;
  list.shadow = false;
}

}  // namespace

MessageList& GameMessages() { return Lists().game; }
MessageList& NetMessages() { return Lists().net; }
MessageList& ChatMessages() { return Lists().chat; }
MessageList& AIStatusMessages() { return Lists().status; }

void ResetMessageLists() {
  Reconstruct(GameMessages(), 16, 16);
  Reconstruct(NetMessages(), 16, 16);
  Reconstruct(ChatMessages(), 16, 16);
  Reconstruct(AIStatusMessages(), 256, 16);
}

void ConfigureMessageListsForMission() {
  const int width = ScreenWidth();
  const int height = ScreenHeight();
  MessageList& game = GameMessages();
  game.Clear();
  game.shadow = true;

  MessageList& net = NetMessages();
  net.Clear();
  net.x = 0;
  net.y = height / 6;
  net.centreWidth = width;
  net.defaultColor = 0xffffff;
  // 0xc8 is 200, the same as fadeAlpha, so a line starts its fade from the alpha it was shown
  // with.
  net.opaqueAlpha = 0xc8000000u;
  net.fadeAlpha = 200.0f;
  net.shadow = true;

  MessageList& chat = ChatMessages();
  chat.Clear();
  chat.x = 256;
  // The 12 is the chat list's slot count in ProgramLists. With a line height of 14 on a screen 600
  // high, y is 600 - 88 - 168 = 344.
  chat.y = height - 88 - 12 * static_cast<int>(LineHeight(PlainFont(kFontSlotNormal)));
  chat.centreWidth = -1;
  chat.defaultShowTime = 10.0f;
  chat.defaultColor = 0xffffff;
  chat.shadow = true;

  MessageList& status = AIStatusMessages();
  status.Clear();
  status.defaultColor = 0xffff00;
  status.opaqueAlpha = 0x80000000u;
  status.fadeAlpha = 128.0f;
  status.fading = false;
}

void DrawMessageLists(float gameTime) {
  GameMessages().Draw(gameTime);
  NetMessages().Draw(gameTime);
  ChatMessages().Draw(gameTime);
  if (GetGameFlags().displayFlag) AIStatusMessages().Draw(gameTime);
}

}  // namespace kvz
