// Arrangement of container children: VBox, HBox and Box (overlay) rules.
// Pure: works on the control tree and a SkinContext for measuring.
#pragma once

#include "toolkit/core/geometry.h"

namespace ui {

class Box;
class Control;
class SkinContext;

// Places the children of `box` inside its rectangle minus padding.
void ArrangeChildren(Box& box, SkinContext& ctx);
// Size estimate of an auto-sized container from its children.
UiSize EstimateBoxContent(Box& box, UiSize available, SkinContext& ctx);
// Places `child` in `area` as a Box does (margins, clamping, alignment).
UiRect PlaceInArea(Control& child, const UiRect& area, SkinContext& ctx);

}  // namespace ui
