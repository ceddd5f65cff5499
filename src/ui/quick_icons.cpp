// The quick-icons panel and the pointer icon; see quick_icons.h.
#include "ui/quick_icons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/string_append.h"
#include "base/text_database.h"
#include "economy/economy_install.h"
#include "entities/entity.h"
#include "entities/entity_state.h"
#include "entities/entity_table.h"
#include "entities/technology.h"
#include "entities/unit_template.h"
#include "game/game_constants.h"
#include "game/game_state.h"
#include "render/renderer.h"
#include "ui/icon_button.h"
#include "ui/ui_draw.h"
#include "ui/window_manager.h"

namespace kvz {

namespace {

// Shows the local player's production buildings as columns of icons, the building at the bottom
// and its queue stacked above it, and draws the selected entity's icon beside the pointer. Refresh
// fills entries_ with building ids; Draw fits the panel's size to them and paints the cells
// through DrawCell. OnButton and OnMove share drag_: a press records the source, movement sets the
// target and turns the press into a drag, and the release selects the building or applies the
// move. Moves are made in the game's own data, the owner's entity list and the building's queue,
// and followed by Refresh.
constexpr int32_t kTypeTechnology = 77;
constexpr int32_t kTypeResearchCentre = 63;

void LoadSheets(std::array<int, 5>& sheets) {
  LoadIconSheets(GetWindowManager().GetSkinDir(), "icons", sheets);
}

// The cost record and marker of an item by its top kind for the owner.
const TimeCost& ItemCost(const UnitTemplate* t, int owner, char& marker) {
  // For upgrades the index is the kind less 5 and the marker the kind less 4: kind 6 gives '2' and
  // upgradeResearchCost[1]. The reference points into the template and holds as long as that does.
  switch (ProgramEconomy().ItemsNetTopKind(owner, t)) {
    case 5:
      marker = '1';
      return t->upgradeResearchCost[0];
    case 6:
      marker = '2';
      return t->upgradeResearchCost[1];
    case 7:
      marker = '3';
      return t->upgradeResearchCost[2];
    case 4:
      marker = 'B';
      return t->unitResearchCost;
    default:
      marker = 'B';
      return t->buildCost;
  }
}

IconId ItemIcon(const UnitTemplate* t) {
  if (t->typeCode == kTypeTechnology) return static_cast<IconId>(GetTechnologyId(t->name));
  return static_cast<IconId>(t->buildActionId);
}

// One cell of the panel or the pointer icon: the icon in a colour, optionally pressed, with a
// number, progress and marker.
void DrawCell(int texture, IconId icon, float x0, float y0, float x1, float y1, ArgbColor colour, bool pressed,
              int number, float progress, char marker, bool linear) {
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 0.0f;
  float v1 = 0.0f;
  ComputeIconUV(icon, u0, v0, u1, v1);
  // Pressed, a 32 pixel cell shrinks to 30 and is filtered even where the unpressed icon is not.
  // Filtering stays on for the cells that follow, until the Draw methods set point filtering at
  // their end.
  if (pressed) {
    x0 += 1.0f;
    y0 += 1.0f;
    x1 -= 1.0f;
    y1 -= 1.0f;
    SetLinearFiltering();
  } else if (linear) {
    SetLinearFiltering();
  }
  DrawTexturedRect(texture, x0, y0, x1, y1, u0, v0, u1, v1, colour);
  if (number >= 2) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", number);
    crSetFont(0);
    crSetTextSize(-1.0f, -1.0f, -1.0f);
    crSetTextColor(0xff00ff00u);
    crDrawText(x0 + 1.0f - 0.5f, y0 + 2.0f - 0.5f, text, -1);
  }
  // A progress outside 0 to 1, such as the callers' -1, draws no bar. In a cell 32 wide, 0.5 gives
  // w = 24 * 0.5 = 12, so the filling runs from x0 + 4 to x0 + 15.
  if (progress >= 0.0f && progress <= 1.0f) {
    DrawOutline(x0 + 3.0f, y1 - 6.0f, x1 - 3.0f, y1 - 3.0f, 0x8000aa00u);
    const float w = std::round((x1 - x0 - 8.0f) * progress);
    DrawFilledRect(x0 + 4.0f, y1 - 5.0f, x0 + 3.0f + w, y1 - 4.0f, 0x8000ff00u);
  }
  if (marker != 0) {
    char text[4] = {marker, 0, 0, 0};
    crSetFont(1);
    crSetTextSize(-1.0f, -1.0f, -1.0f);
    crSetTextColor(0xffe0e000u);
    crDrawText(x1 - std::round(crTextWidth(text)) - 2.0f - 0.5f, y0 + 2.0f - 0.5f, text, -1);
  }
}

}  // namespace

// Picks the entities that get a column: buildings with type codes 50 to 54 or 62 to 65 and bit 0
// of the state flags clear.
bool QuickIconsEntityFilter(const Entity* entity) {
  if (entity == nullptr || entity->Category() != kCategoryBuilding) return false;
  const int32_t t = entity->TypeCode();
  if (!((t >= 50 && t <= 54) || (t >= 62 && t <= 65))) return false;
  return (entity->state->flags & 1u) == 0;
}

void QuickIconsItemTooltip(const UnitTemplate* item, std::string& text, std::string& help, float secondsLeft) {
  text.clear();
  help.clear();
  if (item == nullptr) return;
  TextDatabase& texts = Texts();
  if (!item->nameKey.empty()) {
    AppendFormat(text, "{b}{%06x}%s{}{p}\n", Tooltip_BuildingTypeNameColor & 0xffffffu, texts.Get(item->nameKey));
  }
  const std::string helpKey = "ht_" + item->name;
  if (texts.Has(helpKey)) help = texts.Get(helpKey);
  if (!item->mouseOverKey.empty() && texts.Has(item->mouseOverKey)) {
    AppendFormat(text, "  {b}%s{p}\n", texts.Get(item->mouseOverKey));
  }
  const int32_t kind = ProgramEconomy().ItemsNetTopDoneKind(GetGameState().localPlayer, item);
  // Kinds 5 to 7 are upgrade levels 1 to 3, so kind 6 prints 2; anything else prints the basic
  // text. The kind asked for is the done one, while ItemCost uses ItemsNetTopKind.
  if (kind >= 5 && kind <= 7) {
    AppendFormat(text, "  {b}%s:{p} %d\n", texts.Get("tt_upgrade"), kind - 4);
  } else {
    AppendFormat(text, "  {b}%s:{p} %s\n", texts.Get("tt_upgrade"), texts.Get("tt_basic"));
  }
  AppendCostAndTimeLines(item->buildCost, secondsLeft, text);
  if (!text.empty() && text.back() == '\n') text.pop_back();
}

// ---------------------------------------------------------------- panel

QuickIconsPanel::QuickIconsPanel(const WidgetRect& rect) : Widget(rect) {
  sheets_.fill(-1);
  LoadSheets(sheets_);
  hoverColumn_ = 0;
  hoverRow_ = 1;
  Refresh();
}

void QuickIconsPanel::ReloadSkin() { LoadSheets(sheets_); }

// Columns follow the order of the owner's entity list, which is why MoveBuilding relinks that list
// and OnButton then calls this. Ids are kept instead of pointers, so a building that goes later is
// found missing by Building. The hover is put past the grid, where it matches no cell; tallest_
// stays 0 until Draw measures the queues.
void QuickIconsPanel::Refresh() {
  entries_.clear();
  const PlayerRecord* local = GetGameState().LocalPlayer();
  for (const Entity* e = local ? local->entityList : nullptr; e != nullptr; e = e->nextOfOwner) {
    if (QuickIconsEntityFilter(e)) entries_.push_back(e->Id());
  }
  tallest_ = 0;
  hoverColumn_ = Count();
  hoverRow_ = tallest_ + 1;
}

// Null for a column outside the panel, an id no longer in the table or a building being destroyed.
// Such columns stay in entries_ until the next Refresh, so callers must check.
Entity* QuickIconsPanel::Building(int column) const {
  if (column < 0 || column >= Count()) return nullptr;
  Entity* e = GetEntityTable().FindEntity(entries_[static_cast<size_t>(column)]);
  return e != nullptr && !e->IsBeingDestroyed() ? e : nullptr;
}

// Takes screen coordinates. Rows count up from the bottom edge: row 0 is the building, row n the
// queue item n - 1. With cells of 32 and gaps of 2, a pointer 40 pixels above the bottom is in row
// 40 / 34 = 1. A gap belongs to the cell left of it or below it.
void QuickIconsPanel::CellAt(int32_t x, int32_t y, int& column, int& row) const {
  const WidgetRect r = Rect();
  column = (x - r.x0) / (cellW_ + gapX_);
  row = (r.y1 - y) / (cellH_ + gapY_);
}

int QuickIconsPanel::Draw(const WidgetPoint*) {
  if (!IsVisible()) return 0;
  const bool linear = cellW_ != 32 || cellH_ != 32;
  tallest_ = 0;
  for (int i = 0; i < Count(); ++i) {
    if (Entity* b = Building(i)) tallest_ = std::max(tallest_, static_cast<int>(b->state->productionQueue.size()));
  }
  WidgetRect r = Rect();
  // The panel grows up and to the right from its lower left corner. Four columns with a longest
  // queue of 2, cells of 32 and gaps of 2 make it 4 * 34 = 136 wide and 3 * 34 = 102 high.
  r.y0 = r.y1 - (cellH_ + gapY_) * (tallest_ + 1);
  r.x1 = r.x0 + Count() * (cellW_ + gapX_);
  SetRect(r);
  // The queue can shrink while an item is dragged. Once either index lies past its end the drag is
  // dropped, as the preview below would read beyond the queue; a missing building counts as length
  // 0.
  if (drag_ == kQueuePressed || drag_ == kDraggingItem) {
    Entity* source = Building(sourceColumn_);
    const int length = source ? static_cast<int>(source->state->productionQueue.size()) : 0;
    if (length <= sourceItem_ || length <= targetItem_) drag_ = kIdle;
  }
  const int owner = GetGameState().localPlayer;
  for (int i = 0; i < Count(); ++i) {
    // Shows the columns as they would stand after a release. Dragging column 0 to 2 makes places
    // 0, 1, 2 show columns 1, 2, 0; from 2 to 0 they show 2, 0, 1. MoveBuilding has to give the
    // same order.
    int shown = i;
    if (drag_ == kDraggingBuilding || drag_ == kDraggingItem) {
      if (i == targetColumn_) {
        shown = sourceColumn_;
      } else if (sourceColumn_ < targetColumn_ && i >= sourceColumn_ && i < targetColumn_) {
        shown = i + 1;
      } else if (sourceColumn_ > targetColumn_ && i > targetColumn_ && i <= sourceColumn_) {
        shown = i - 1;
      }
    }
    Entity* building = Building(shown);
    if (building == nullptr) continue;
    const float x0 = static_cast<float>(r.x0 + i * (cellW_ + gapX_));
    const float y1 = static_cast<float>(r.y1);
    const bool works = building->state->workState != 0;
    const bool hovered = hoverColumn_ == i;
    ArgbColor colour = works ? 0xefffffffu : 0xef808080u;
    if (hovered && hoverRow_ == 0) colour |= 0xff000000u;
    const bool pressed = hovered && hoverRow_ == 0 && (drag_ == kBuildingPressed || drag_ == kDraggingBuilding);
    const IconId icon = building->unitTemplate ? static_cast<IconId>(building->unitTemplate->buildActionId) : 0u;
    DrawCell(sheets_[static_cast<size_t>(ComputeIconSheet(icon))], icon, x0, y1 - static_cast<float>(cellH_),
             x0 + static_cast<float>(cellW_), y1, colour, pressed, -1, -1.0f, 0, linear);
    const auto& queue = building->state->productionQueue;
    for (int j = 0; j < static_cast<int>(queue.size()); ++j) {
      // The same preview within the dragged building's queue: item 1 moved to 3 in a queue of four
      // shows 0, 2, 3, 1, as MoveQueueItem will leave it.
      int item = j;
      if (drag_ == kDraggingItem && shown == sourceColumn_) {
        if (j == targetItem_) {
          item = sourceItem_;
        } else if (sourceItem_ < targetItem_ && j >= sourceItem_ && j < targetItem_) {
          item = j + 1;
        } else if (sourceItem_ > targetItem_ && j > targetItem_ && j <= sourceItem_) {
          item = j - 1;
        }
      }
      const ProductionOrder& order = queue[static_cast<size_t>(item)];
      if (order.unitTemplate == nullptr) continue;
      char marker = 0;
      const TimeCost& cost = ItemCost(order.unitTemplate, owner, marker);
      const float time = static_cast<float>(ScaleTimeForMultiplayer(cost));
      // -1 hides the bar, and the first item alone can get another value. A done of 0.5, a total
      // of 40 and an own time of 50 give 20 / 50 = 0.4; a time of 0 gives no bar instead of a
      // division by zero.
      float progress = -1.0f;
      float done = 0.0f;
      float total = 0.0f;
      // The answer is a share of its total time: the seconds done over this item's own time.
      if (j == 0 && ProgramEconomy().GetProductionProgress(building, done, total)) progress = time > 0.0f ? done * total / time : -1.0f;
      const bool itemHovered = hovered && hoverRow_ == j + 1;
      ArgbColor itemColour = works ? (0xef808080u + 0x4c2a2au) : 0xef808080u;
      if (itemHovered) itemColour |= 0xff000000u;
      const float cy1 = y1 - static_cast<float>((j + 1) * (cellH_ + gapY_));
      const IconId itemIcon = ItemIcon(order.unitTemplate);
      DrawCell(sheets_[static_cast<size_t>(ComputeIconSheet(itemIcon))], itemIcon, x0, cy1 - static_cast<float>(cellH_),
               x0 + static_cast<float>(cellW_), cy1, itemColour,
               itemHovered && (drag_ == kBuildingPressed || drag_ == kDraggingBuilding), order.count, progress, marker,
               linear);
      // The first item's figures change while the pointer rests, so its tooltip is made again on
      // each draw; the other cells get theirs from OnMove.
      if (itemHovered && j == 0) {
        std::string text;
        std::string help;
        QuickIconsItemTooltip(order.unitTemplate, text, help, time - done);
        SetTooltip(text.c_str());
        TooltipChanged = true;
      }
    }
  }
  SetPointFiltering();
  return 1;
}

int QuickIconsPanel::OnButton(int button, int pressed, int x, int y) {
  if (OpenHelpPopup(button, pressed)) return 1;
  const WidgetRect r = Rect();
  int column = 0;
  int row = 0;
  CellAt(x + r.x0, y + r.y0, column, row);
  hoverColumn_ = column;
  hoverRow_ = row;
  Entity* building = Building(column);
  const int state = drag_;
  if (state == kIdle) {
    if ((button == 1 || button == 2) && !pressed) {
      if (building != nullptr && row >= 1) {
        const int item = row - 1;
        if (item < static_cast<int>(building->state->productionQueue.size())) {
          building->state->RemoveProductionOrder(item, true);
          return 1;
        }
        return Widget::OnButton(button, pressed, x, y);
      }
      if (building != nullptr && row == 0) {
        if (building->CanSwitchOff()) {
          building->state->workState = building->state->workState ? 0 : 1;
          if (building->state->workState) {
            building->state->flags |= kStateBuildingSwitch;
          } else {
            building->state->flags &= ~static_cast<uint32_t>(kStateBuildingSwitch);
          }
        }
        return 1;
      }
      return Widget::OnButton(button, pressed, x, y);
    }
    if (button == 0 && pressed) {
      if (building == nullptr) return 0;
      if (row == 0) {
        drag_ = kBuildingPressed;
        sourceColumn_ = targetColumn_ = column;
        return 1;
      }
      const int item = row - 1;
      if (item >= static_cast<int>(building->state->productionQueue.size())) return 0;
      // The first item is held in place: its press is taken but starts no drag, and OnMove accepts
      // no target before item 1, so nothing can be put ahead of it either.
      if (item == 0) return 1;
      drag_ = kQueuePressed;
      sourceColumn_ = targetColumn_ = column;
      sourceItem_ = targetItem_ = item;
      return 1;
    }
    return Widget::OnButton(button, pressed, x, y);
  }
  // Any button event that gets here ends the drag. The old state lives on in `state` for the left
  // release handled below; other events just cancel.
  drag_ = kIdle;
  const bool leftRelease = button == 0 && !pressed;
  if ((state == kBuildingPressed || state == kQueuePressed) && leftRelease) {
    if (Entity* source = Building(sourceColumn_)) {
      GameStateStruct& game = GetGameState();
      game.selectionHead = source;
      source->nextSelected = nullptr;
      source->OpenActionPanel();
      game.frameFlags |= kFrameFlagRefreshSelection;
    }
  } else if (state == kDraggingBuilding && leftRelease) {
    if (targetColumn_ != sourceColumn_) MoveBuilding();
    Refresh();
  } else if (state == kDraggingItem && leftRelease) {
    // An item dragged into another column changes its place in its own queue and also takes the
    // whole building along. entries_ does not change until Refresh, so both calls find the same
    // source building.
    MoveQueueItem();
    if (targetColumn_ != sourceColumn_) MoveBuilding();
    Refresh();
  }
  return 1;
}

void QuickIconsPanel::MoveQueueItem() {
  Entity* source = Building(sourceColumn_);
  if (source == nullptr) return;
  auto& queue = source->state->productionQueue;
  const int n = static_cast<int>(queue.size());
  if (sourceItem_ < 0 || sourceItem_ >= n || targetItem_ < 0 || targetItem_ >= n) return;
  const ProductionOrder moved = queue[static_cast<size_t>(sourceItem_)];
  // The erase leaves n - 1 items, so a target of n - 1 is then the end of the queue, where insert
  // is still allowed.
  queue.erase(queue.begin() + sourceItem_);
  queue.insert(queue.begin() + targetItem_, moved);
}

void QuickIconsPanel::MoveBuilding() {
  Entity* source = Building(sourceColumn_);
  Entity* target = Building(targetColumn_);
  if (source == nullptr || target == nullptr || source == target) return;
  PlayerRecord* owner = GetGameState().Player(source->Owner());
  if (owner == nullptr || target->Owner() != source->Owner()) return;
  // The predecessors are found now, so the list is right whatever changed since the refresh.
  auto predecessorOf = [owner](const Entity* entity, bool& found) -> Entity* {
    // A null result has two meanings, told apart by `found`: the entity is the head of the list,
    // or it is not in the list.
    Entity* previous = nullptr;
    found = false;
    for (Entity* e = owner->entityList; e != nullptr; previous = e, e = e->nextOfOwner) {
      if (e == entity) {
        found = true;
        return previous;
      }
    }
    return nullptr;
  };
  bool found = false;
  Entity* before = predecessorOf(source, found);
  if (!found) return;
  if (before != nullptr) {
    before->nextOfOwner = source->nextOfOwner;
  } else {
    owner->entityList = source->nextOfOwner;
  }
  source->nextOfOwner = nullptr;
  bool targetFound = false;
  Entity* targetBefore = predecessorOf(target, targetFound);
  if (!targetFound) {
    // Put it back where it stood.
    if (before != nullptr) {
      source->nextOfOwner = before->nextOfOwner;
      before->nextOfOwner = source;
    } else {
      source->nextOfOwner = owner->entityList;
      owner->entityList = source;
    }
    return;
  }
  // Going right the source lands after the target, going left before it: with A, B, C, dropping A
  // on C gives B, C, A, and dropping C on A gives C, A, B.
  if (sourceColumn_ < targetColumn_) {
    source->nextOfOwner = target->nextOfOwner;
    target->nextOfOwner = source;
  } else if (targetBefore != nullptr) {
    source->nextOfOwner = target;
    targetBefore->nextOfOwner = source;
  } else {
    source->nextOfOwner = target;
    owner->entityList = source;
  }
}

int QuickIconsPanel::OnMove(const WidgetPoint& pointer) {
  int column = 0;
  int row = 0;
  CellAt(pointer.x, pointer.y, column, row);
  hoverColumn_ = column;
  hoverRow_ = row;
  Entity* building = Building(column);
  if (building == nullptr) {
    SetTooltip(nullptr);
  } else if (row >= 1) {
    const auto& queue = building->state->productionQueue;
    const int item = row - 1;
    if (item < static_cast<int>(queue.size()) && queue[static_cast<size_t>(item)].unitTemplate != nullptr) {
      std::string text;
      std::string help;
      if (building->TypeCode() == kTypeResearchCentre) {
        building->BuildItemTooltip(queue[static_cast<size_t>(item)].unitTemplate, text, help, -1.0f);
      } else {
        building->BuildTemplateTooltip(queue[static_cast<size_t>(item)].unitTemplate, text, help, -1.0f);
      }
      SetTooltip(text.c_str());
    } else {
      SetTooltip(nullptr);
    }
  } else if (building->unitTemplate != nullptr && !building->unitTemplate->nameKey.empty()) {
    const char* typeName = Texts().Get(building->unitTemplate->nameKey);
    if (const char* given = building->state->GetName()) {
      SetTooltip((std::string(given) + "\n(" + typeName + ")").c_str());
    } else {
      SetTooltip(typeName);
    }
  }
  const bool validColumn = column >= 0 && column < Count();
  switch (drag_) {
    case kBuildingPressed:
      // Reaching another column starts the drag; moving up or down within the same one does not,
      // so that release still counts as a click.
      if (column != sourceColumn_ && validColumn) {
        targetColumn_ = column;
        drag_ = kDraggingBuilding;
      }
      break;
    case kQueuePressed:
    case kDraggingItem: {
      Entity* source = Building(sourceColumn_);
      const int length = source ? static_cast<int>(source->state->productionQueue.size()) : 0;
      if (validColumn) targetColumn_ = column;
      // Row 1 is the first item, so targets start at row 2: with three items, rows 2 and 3 give
      // items 1 and 2. Elsewhere the last good target stays.
      if (row > 1 && row - 1 < length) targetItem_ = row - 1;
      if (drag_ == kQueuePressed && (column != sourceColumn_ || row - 1 != sourceItem_)) drag_ = kDraggingItem;
      break;
    }
    case kDraggingBuilding:
      if (validColumn) targetColumn_ = column;
      break;
    default:
      break;
  }
  return 1;
}

void QuickIconsPanel::OnLeave() {
  // Leaving the panel drops the drag without moving anything.
  drag_ = kIdle;
  hoverColumn_ = Count();
  hoverRow_ = tallest_ + 1;
}

// ---------------------------------------------------------------- pointer icon

PointerIcon::PointerIcon(const WidgetRect& rect) : Widget(rect) {
  sheets_.fill(-1);
  LoadSheets(sheets_);
}

void PointerIcon::ReloadSkin() { LoadSheets(sheets_); }

int PointerIcon::Draw(const WidgetPoint*) {
  if (!IsVisible()) return 0;
  WindowManager& wm = GetWindowManager();
  const WidgetPoint p = wm.GetPointerPos();
  const int32_t cx = p.x - 24;
  const int32_t cy = p.y + 48;
  SetRect({cx - width_ / 2, cy - height_ / 2, cx + (width_ + 1) / 2, cy + (height_ + 1) / 2});
  const Entity* selected = GetGameState().selectionHead;
  // The icon is drawn for a selection of exactly one entity whose transpId is not kNoEntity. The
  // rectangle has followed the pointer by then in any case.
  if (!wm.PointerShown() || selected == nullptr || selected->nextSelected != nullptr ||
      selected->state->transpId == kNoEntity) {
    return 1;
  }
  const WidgetRect r = Rect();
  const IconId icon = selected->unitTemplate ? static_cast<IconId>(selected->unitTemplate->buildActionId) : 0u;
  const float x0 = static_cast<float>(r.x0);
  const float y0 = static_cast<float>(r.y0);
  const float x1 = static_cast<float>(r.x1);
  const float y1 = static_cast<float>(r.y1);
  DrawCell(sheets_[static_cast<size_t>(ComputeIconSheet(icon))], icon, x0, y0, x1, y1, 0xc0ffffffu, false, -1, -1.0f, 0,
           width_ != 32 || height_ != 32);
  DrawOutline(x0, y0, x1, y1, 0xa088ff00u);
  SetPointFiltering();
  return 1;
}

}  // namespace kvz
