// What the layout engine knows of one control: its box-model facts, and two
// calls back into it, measure (EstimateSize) and place (Arrange). Controls
// implement it, so that the engine depends on nothing above this folder.
#pragma once

#include "toolkit/core/geometry.h"

namespace ui {

class SkinContext;

enum class HorAlign { kLeft, kCenter, kRight };
enum class VerAlign { kTop, kCenter, kBottom };

class LayoutItem {
 public:
  virtual ~LayoutItem() = default;

  virtual bool IsVisible() const = 0;
  // Floating items are placed over the stack, not in it.
  virtual bool IsFloat() const = 0;
  virtual const UiRect& GetMargin() const = 0;
  virtual int GetMinWidth() const = 0;
  virtual int GetMinHeight() const = 0;
  virtual int GetMaxWidth() const = 0;
  virtual int GetMaxHeight() const = 0;
  virtual HorAlign GetHorAlign() const = 0;
  virtual VerAlign GetVerAlign() const = 0;

  // Size for the given available size; -1 (kLengthStretch) means stretch.
  virtual UiSize EstimateSize(UiSize available, SkinContext& ctx) = 0;
  // Places the item (a container also places its children).
  virtual void Arrange(const UiRect& rect, SkinContext& ctx) = 0;
};

}  // namespace ui
