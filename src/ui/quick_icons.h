// An overview of the local player's production buildings opened from the bottom bar: one column
// per building, its icon at the bottom and its production queue above, with progress on the
// item in production. A click selects a building, the right button switches it or cancels a
// queue item, and dragging reorders buildings and queue items. Also the small icon that follows
// the pointer while the one selected unit is carried in a transporter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "entities/entity_id.h"
#include "ui/widget.h"

namespace kvz {

class Entity;
class UnitTemplate;

// A production building (category 0, type codes 50-54 and 62-65) not hidden by state flag bit 0.
bool QuickIconsEntityFilter(const Entity* entity);
// The tooltip of a queue item, with the seconds left (negative: the item's whole time).
void QuickIconsItemTooltip(const UnitTemplate* item, std::string& text, std::string& help, float secondsLeft);

class QuickIconsPanel : public Widget {
 public:
  enum DragState : int { kIdle = 0, kBuildingPressed, kQueuePressed, kDraggingBuilding, kDraggingItem };

  explicit QuickIconsPanel(const WidgetRect& rect);

  // The local player's production buildings again, in their list order.
  void Refresh();
  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;
  void OnLeave() override;
  int OnMove(const WidgetPoint& pointer) override;

  int Count() const { return static_cast<int>(entries_.size()); }
  // The building of column i, null when it is gone.
  Entity* Building(int column) const;
  // The cell of a point in screen pixels: column from the left edge, row up from the bottom.
  void CellAt(int32_t x, int32_t y, int& column, int& row) const;

 private:
  // Moves the source building before or after the target in its owner's entity list.
  void MoveBuilding();
  void MoveQueueItem();

  std::vector<EntityID> entries_;
  int drag_ = kIdle;
  int sourceColumn_ = 0;
  int targetColumn_ = 0;
  int sourceItem_ = 0;
  int targetItem_ = 0;
  int cellW_ = 48;
  int cellH_ = 48;
  int gapX_ = 8;
  int gapY_ = 8;
  int tallest_ = 0;
  int hoverColumn_ = 0;
  int hoverRow_ = 1;
  std::array<int, 5> sheets_{};
};

class PointerIcon : public Widget {
 public:
  explicit PointerIcon(const WidgetRect& rect);
  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;

 private:
  int width_ = 32;
  int height_ = 32;
  std::array<int, 5> sheets_{};
};

}  // namespace kvz
