// The smaller HUD windows of a mission: the weather forecast, the compass in the top-right
// corner, the four strips of units beyond the screen edges, the mission goals, and the plain
// grid of icon buttons the path-point menu is built from.
#pragma once

#include <array>
#include <cstdint>

#include "ui/icon_button.h"
#include "ui/widget.h"

namespace kvz {

class Entity;

// The wind direction's text key: entry trunc(direction x 8 / 2 pi + 0.45) AND 7 of east, north
// east, north, ... south east.
const char* WindDirectionKey(float radians);
// "%02d:%02d" hours and minutes of a time of day in game seconds of a day of `dayLength`.
void ClockOfDay(float time, float dayLength, int& hours, int& minutes);

class ForecastPanel : public Widget {
 public:
  ForecastPanel();
  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;

 private:
  int background_ = -1;
  int icons_ = -1;
  int frame_ = -1;
};

class Compass : public Widget {
 public:
  Compass();
  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;
  int OnButton(int button, int pressed, int x, int y) override;
  int Scale() const { return scale_; }
  // The camera's heading as the compass turns with it.
  static float Heading();

 private:
  int rose_ = -1;
  int lettering_ = -1;
  float range_ = 2048.0f;
  bool folded_ = false;
  int scale_ = 1;
};

constexpr int kEdgeListEntries = 20;

class EdgeUnitList : public Widget {
 public:
  struct Entry {
    int32_t id = -1;
    float distanceSquared = 0.0f;
    IconButton* button = nullptr;
    Entity* pending = nullptr;  // offered this pass, its button not filled until the layout
  };

  // Side 0 right, 1 left, 2 bottom, 3 top.
  explicit EdgeUnitList(int side);
  void Clear();
  // Takes the next entry, or replaces the farthest (the first on ties) when the unit is not
  // farther. The entry's button is filled by the layout, so that units pushed out again by
  // nearer ones cost no tooltip text.
  void Offer(Entity* unit, float distanceSquared);
  void SetEntry(Entity* unit, float distanceSquared, int index);
  // Sorts the entries by rising distance and places their buttons in lines along the edge.
  void Layout();
  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;
  // Only its buttons take clicks: elsewhere on its strip a click goes on to the map.
  int OnButton(int button, int pressed, int x, int y) override;

  int Side() const { return side_; }
  int Count() const { return count_; }
  int PerLine() const { return perLine_; }
  const Entry& GetEntry(int index) const { return entries_[static_cast<size_t>(index)]; }

 private:
  int side_;
  std::array<Entry, kEdgeListEntries> entries_;
  int count_ = 0;
  int perLine_ = 1;
  std::array<int, 5> sheets_{};
};

class MissionGoalsPanel : public Widget {
 public:
  MissionGoalsPanel();
  void ReloadSkin() override;
  int Draw(const WidgetPoint* origin) override;
  // The bottom edge of what the window draws on the screen: the box that names the mission and
  // the turn hangs under its rectangle.
  int DrawnBottom() const;

 private:
  void LoadTextures();
  int circle_ = -1;
  int background_ = -1;
  int icons_ = -1;
  int frame_ = -1;
};

class IconGrid : public Widget {
 public:
  IconGrid(int columns, int rows);
  void AddIcon(IconButton* button, int column, int row);
  int OnButton(int button, int pressed, int x, int y) override;
  int OnWheel(float) override { return 1; }
  int OnMove(const WidgetPoint&) override { return 1; }
  int Draw(const WidgetPoint* origin) override;
  int Rows() const { return rows_; }

 private:
  int columns_;
  int rows_;
};

}  // namespace kvz
