// Containers: Box (children laid over each other), VBox (stacked top to
// bottom), HBox (side by side).
#pragma once

#include <memory>
#include <vector>

#include "toolkit/controls/control.h"
#include "toolkit/layout/layout_engine.h"

namespace ui {

class Box : public Control, private LayoutChildren {
 public:
  explicit Box(BoxLayout layout = BoxLayout::kOverlay);
  ~Box() override;

  Text16 GetKind() const override { return UI_TEXT("Box"); }
  bool IsContainer() const override { return true; }
  BoxLayout layout() const { return layout_; }

  void Add(std::unique_ptr<Control> child);
  int GetCount() const override { return static_cast<int>(children_.size()); }
  Control* GetItemAt(int index) const;
  const std::vector<std::unique_ptr<Control>>& children() const { return children_; }

  const UiRect& GetPadding() const { return padding_; }
  void SetPadding(const UiRect& padding);
  int GetChildMargin() const { return child_margin_; }

  void SetWindow(Window* window, Box* parent) override;
  void SetAttribute(const Text16& name, const Text16& value) override;
  UiSize EstimateSize(UiSize available, SkinContext& ctx) override;
  void Arrange(const UiRect& rect, SkinContext& ctx) override;
  Control* FindControlAt(UiPoint pt) override;
  bool Tick(uint64_t now_ms) override;
  void AppendPaintedImageFiles(std::vector<Text16>* files, Reach reach) const override;
  void AppendPaintedTexts(std::vector<std::pair<Text16, Text16>>* texts,
                          Reach reach) const override;

 protected:
  void PaintChildren(Painter& painter, SkinContext& ctx) override;

 private:
  // The index must lie between 0 and GetCount() - 1, since it is not checked here as it is in
  // GetItemAt.
  LayoutItem& LayoutChildAt(int index) const override { return *children_[index]; }
  // Put together from the current fields on each call, so the next estimate or arrange uses a
  // changed padding or margin.
  BoxRules rules() const { return {layout_, padding_, child_margin_}; }

  BoxLayout layout_;
  std::vector<std::unique_ptr<Control>> children_;
  UiRect padding_;
  int child_margin_ = 0;
};

class VBox : public Box {
 public:
  VBox() : Box(BoxLayout::kVertical) {}
  Text16 GetKind() const override { return UI_TEXT("VBox"); }
};

class HBox : public Box {
 public:
  HBox() : Box(BoxLayout::kHorizontal) {}
  Text16 GetKind() const override { return UI_TEXT("HBox"); }
};

}  // namespace ui
