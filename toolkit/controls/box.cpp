#include "toolkit/controls/box.h"

#include "toolkit/attr/value_syntax.h"
#include "toolkit/render/painter.h"

namespace ui {

Box::Box(BoxLayout layout) : layout_(layout) {}

Box::~Box() {
  // Children go first, while this container is still whole.
  children_.clear();
}

void Box::Add(std::unique_ptr<Control> child) {
  // The child knows its window and parent before it joins the list and a layout is requested. It
  // must not be null.
  child->SetWindow(window_, this);
  children_.push_back(std::move(child));
  RequestLayout();
}

Control* Box::GetItemAt(int index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return children_[index].get();
}

void Box::SetPadding(const UiRect& padding) {
  padding_ = padding;
  InvalidateEstimate();
}

void Box::SetWindow(Window* window, Box* parent) {
  Control::SetWindow(window, parent);
  for (auto& child : children_) child->SetWindow(window, this);
}

void Box::SetAttribute(const Text16& name, const Text16& value) {
  if (name == UI_TEXT("padding")) {
    SetPadding(ParseRectList(value));
  } else if (name == UI_TEXT("childmargin")) {
    child_margin_ = ParseGeometry(value);
    RequestLayout();
  } else {
    Control::SetAttribute(name, value);
  }
}

UiSize Box::EstimateSize(UiSize available, SkinContext& ctx) {
  // With both sides fixed the children are not measured at all. With one side on auto they are,
  // but the fixed side keeps its own value.
  if (fixed_width_ != kLengthAuto && fixed_height_ != kLengthAuto) {
    return {fixed_width_, fixed_height_};
  }
  const UiSize content = EstimateBoxContent(*this, rules(), available, ctx);
  return {fixed_width_ == kLengthAuto ? content.cx : fixed_width_,
          fixed_height_ == kLengthAuto ? content.cy : fixed_height_};
}

void Box::Arrange(const UiRect& rect, SkinContext& ctx) {
  SetPos(rect);
  ArrangeChildren(*this, rules(), rect, ctx);
}

Control* Box::FindControlAt(UiPoint pt) {
  if (!visible_ || !pos_.Contains(pt)) return nullptr;
  // Later siblings are painted over earlier ones, so they are hit first.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    if (Control* hit = (*it)->FindControlAt(pt)) return hit;
  }
  // A box that ignores the mouse still lets its children be hit. Where none is, it returns null,
  // so a parent box goes on to the sibling painted beneath.
  return mouse_enabled_ ? this : nullptr;
}

bool Box::Tick(uint64_t now_ms) {
  bool running = Control::Tick(now_ms);
  // Tick stands on the left of || so that every child advances. The other way round, one running
  // child would keep the later ones from being ticked.
  for (auto& child : children_) running = child->Tick(now_ms) || running;
  return running;
}

void Box::AppendPaintedImageFiles(std::vector<Text16>* files, Reach reach) const {
  Control::AppendPaintedImageFiles(files, reach);
  for (const auto& child : children_) {
    if (reach == Reach::kHiddenToo || child->IsVisible()) {
      child->AppendPaintedImageFiles(files, reach);
    }
  }
}

void Box::AppendPaintedTexts(std::vector<std::pair<Text16, Text16>>* texts, Reach reach) const {
  for (const auto& child : children_) {
    if (reach == Reach::kHiddenToo || child->IsVisible()) child->AppendPaintedTexts(texts, reach);
  }
}

void Box::PaintChildren(Painter& painter, SkinContext& ctx) {
  for (auto& child : children_) {
    if (child->IsVisible()) child->Paint(painter, ctx);
  }
}

}  // namespace ui
