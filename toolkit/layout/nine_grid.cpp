/*
 * Cuts both rectangles at the same corner widths and pairs the pieces row by row, so corners keep
 * their size while the middle row and column take up the difference.
 */
#include "toolkit/layout/nine_grid.h"

namespace ui {

std::vector<GridCell> NineGridCells(const UiRect& src, const UiRect& dest, const UiRect& corner) {
  if (corner.IsZero()) return {{src, dest, true}};
  // With corners of 10, a source from 0 to 30 is cut at 10 and 20, a destination from 0 to 100 at
  // 10 and 90.
  const int sx[4] = {src.left, src.left + corner.left, src.right - corner.right, src.right};
  const int sy[4] = {src.top, src.top + corner.top, src.bottom - corner.bottom, src.bottom};
  const int dx[4] = {dest.left, dest.left + corner.left, dest.right - corner.right, dest.right};
  const int dy[4] = {dest.top, dest.top + corner.top, dest.bottom - corner.bottom, dest.bottom};
  std::vector<GridCell> cells;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      GridCell cell{{sx[col], sy[row], sx[col + 1], sy[row + 1]},
                    {dx[col], dy[row], dx[col + 1], dy[row + 1]},
                    row == 1 && col == 1};
      if (cell.src.IsEmpty() || cell.dest.IsEmpty()) continue;
      cells.push_back(cell);
    }
  }
  return cells;
}

}  // namespace ui
