// Cutting a source and a destination rectangle into nine-grid cells.
#pragma once

#include <vector>

#include "toolkit/core/geometry.h"

namespace ui {

struct GridCell {
  UiRect src;
  UiRect dest;
  bool centre = false;
};

// Cells with non-empty source and destination; without corners one cell.
std::vector<GridCell> NineGridCells(const UiRect& src, const UiRect& dest, const UiRect& corner);

}  // namespace ui
