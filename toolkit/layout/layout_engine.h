// Arrangement of container children: VBox, HBox and Box (overlay) rules.
// Pure: works on LayoutItems and a SkinContext for measuring.
#pragma once

#include "toolkit/core/geometry.h"
#include "toolkit/layout/layout_item.h"

namespace ui {

class SkinContext;

enum class BoxLayout { kOverlay, kVertical, kHorizontal };

// How a container lays out its children.
struct BoxRules {
  BoxLayout layout;
  UiRect padding;
  int child_margin;  // gap between stacked children
};

// A container's children, in order.
class LayoutChildren {
 public:
  virtual ~LayoutChildren() = default;
  virtual int GetCount() const = 0;
  virtual LayoutItem& LayoutChildAt(int index) const = 0;
};

// Places `children` inside `rect` minus the padding.
void ArrangeChildren(const LayoutChildren& children, const BoxRules& rules, const UiRect& rect,
                     SkinContext& ctx);
// Size estimate of an auto-sized container from its children.
UiSize EstimateBoxContent(const LayoutChildren& children, const BoxRules& rules, UiSize available,
                          SkinContext& ctx);
// Places `child` in `area` as a Box does (margins, clamping, alignment).
UiRect PlaceInArea(LayoutItem& child, const UiRect& area, SkinContext& ctx);

}  // namespace ui
