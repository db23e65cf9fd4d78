// The base of every control: geometry, attributes, states, images, painting
// order, events and pointer input.
#pragma once

// Windows' macros rename some members of the skin context (LoadImage), so every
// file that sees a control sees them the same way. The native fuzzing build has
// no Windows headers.
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/attr/image_attribute.h"
#include "toolkit/core/access_events.h"
#include "toolkit/core/event.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/text16.h"
#include "toolkit/layout/layout_item.h"

namespace ui {

class Box;
class Painter;
class SkinContext;
class SkinImage;
class Window;

enum class ControlState { kNormal, kHot, kPushed, kDisabled };
// Which controls a collection over the tree takes in: those shown now, or the
// hidden ones (other pages) too.
enum class Reach { kShown, kHiddenToo };
enum class CursorType { kArrow, kHand, kIBeam };

// An image attribute as written plus the image once loaded.
struct ImageSlot {
  Text16 text;  // attribute value as written; empty = no image
  ImageAttribute attr;
  std::shared_ptr<SkinImage> image;  // loaded on first use, kept while the control lives
  bool tried = false;

  void Set(const Text16& value);
  bool IsSet() const { return !text.empty(); }
  // The loaded image, or null when it is missing.
  SkinImage* Load(SkinContext& ctx);
};

class Control : public LayoutItem {
 public:
  static constexpr int kHotFadeMs = 250;

  Control();
  ~Control() override;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // Element name of the kind ("Control", "Label", ...).
  virtual Text16 GetKind() const { return UI_TEXT("Control"); }
  virtual bool IsContainer() const { return false; }

  const Text16& GetName() const { return name_; }
  void SetName(const Text16& name) { name_ = name; }
  Window* GetWindow() const { return window_; }
  Box* GetParent() const { return parent_; }
  // Attaches the control (and its children) to a window; called by the builder.
  virtual void SetWindow(Window* window, Box* parent);

  // Applies one layout attribute; unknown names are ignored.
  virtual void SetAttribute(const Text16& name, const Text16& value);

  // --- visibility and state -------------------------------------------------
  bool IsVisible() const override { return visible_; }
  virtual void SetVisible(bool visible = true);
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled = true);
  // False: the pointer passes through (hit tests and input reach what lies beneath).
  bool IsMouseEnabled() const { return mouse_enabled_; }
  void SetMouseEnabled(bool enabled) { mouse_enabled_ = enabled; }
  ControlState GetState() const { return state_; }
  void SetState(ControlState state);

  // --- geometry -------------------------------------------------------------
  const UiRect& GetPos() const { return pos_; }
  int GetFixedWidth() const { return fixed_width_; }
  int GetFixedHeight() const { return fixed_height_; }
  void SetFixedWidth(int width);
  void SetFixedHeight(int height);
  int GetMinWidth() const override { return min_width_; }
  int GetMinHeight() const override { return min_height_; }
  int GetMaxWidth() const override { return max_width_; }
  int GetMaxHeight() const override { return max_height_; }
  const UiRect& GetMargin() const override { return margin_; }
  void SetMargin(const UiRect& margin);
  HorAlign GetHorAlign() const override { return hor_align_; }
  VerAlign GetVerAlign() const override { return ver_align_; }
  bool IsFloat() const override { return float_; }
  void SetBorderRound(UiSize round) { border_round_ = round; }
  UiSize GetBorderRound() const { return border_round_; }

  // Size for the given available size; -1 (kLengthStretch) means stretch.
  UiSize EstimateSize(UiSize available, SkinContext& ctx) override;
  // Places the control (a container also places its children).
  void Arrange(const UiRect& rect, SkinContext& ctx) override;
  // Drops the cached estimate and asks the window for a new layout.
  void InvalidateEstimate();

  // --- painting -------------------------------------------------------------
  void SetBkColor(const Text16& name) { bk_color_ = name; }
  void SetBkImage(const Text16& value);
  // Paints the control (and a container's children), clipped to its rectangle.
  virtual void Paint(Painter& painter, SkinContext& ctx);
  // Asks the window to repaint this control's rectangle in its next frame.
  void Invalidate();
  // Asks the window for a new layout before its next frame.
  void RequestLayout();

  // Advances animations to `now_ms`; true while one is still running.
  virtual bool Tick(uint64_t now_ms);
  // Opacity of the hot look over the normal one (0-255).
  int hot_alpha() const { return fade_ms_ * 255 / kHotFadeMs; }

  // Adds the image files (as written) that painting the control as it is now
  // draws; a container adds those of its children within `reach`.
  virtual void AppendPaintedImageFiles(std::vector<Text16>* files, Reach reach) const;
  // Adds the (font id, text) pairs that painting the control as it is now
  // draws; a container adds those of its children within `reach`.
  virtual void AppendPaintedTexts(std::vector<std::pair<Text16, Text16>>* /*texts*/,
                                  Reach /*reach*/) const {}

  // --- focus, tooltip, cursor ----------------------------------------------
  void SetFocus();
  bool IsFocused() const;
  virtual bool AcceptsFocus() const { return false; }
  const Text16& GetToolTipText() const { return tooltip_; }
  void SetToolTipText(const Text16& text);
  CursorType GetCursor() const { return cursor_; }

  // --- events ---------------------------------------------------------------
  // Handlers of this control's own events.
  void AttachEvent(EventType type, EventCallback callback);
  void AttachClick(EventCallback callback) { AttachEvent(EventType::kClick, std::move(callback)); }
  void AttachSelect(EventCallback callback) {
    AttachEvent(EventType::kSelect, std::move(callback));
  }
  void AttachUnSelect(EventCallback callback) {
    AttachEvent(EventType::kUnSelect, std::move(callback));
  }
  // Handlers of the events of this control and every control inside it (attach
  // to the root container to see every click of the window).
  void AttachBubbledEvent(EventType type, EventCallback callback);
  // Runs the own handlers, then the bubbled handlers of this control and of
  // each ancestor up to the root.
  void FireEvent(EventType type);

  // --- input from the window (pointer positions in window coordinates) -----
  // The topmost visible control under `pt` that accepts the pointer, or null.
  virtual Control* FindControlAt(UiPoint pt);
  virtual void OnMouseEnter();
  virtual void OnMouseLeave();
  virtual void OnMouseMove(UiPoint pt);
  virtual void OnLButtonDown(UiPoint pt);
  virtual void OnLButtonUp(UiPoint pt);
  virtual void OnMouseWheel(int delta);
  // True when the key was used.
  virtual bool OnKeyDown(unsigned key);
  virtual bool OnChar(unsigned ch);
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}

  // --- accessibility and keyboard ------------------------------------------
  // Name for assistive technology from the layout ("accname"); image-only
  // buttons need one, text controls default to their text.
  const Text16& GetAccessibleName() const { return acc_name_; }
  // The control that takes the focus when its page appears ("initialfocus").
  bool IsInitialFocus() const { return initial_focus_; }
  // Activation as by a click (buttons, check boxes); nothing when disabled.
  void Click();
  // Focus mark colour (a colour name or #AARRGGBB), its insets from the
  // control's edges and its corner rounding.
  const Text16& focus_color() const { return focus_color_; }
  const UiRect& focus_inset() const { return focus_inset_; }
  UiSize focus_round() const { return focus_round_; }

 protected:
  // Painting steps in their order.
  virtual void PaintBkColor(Painter& painter, SkinContext& ctx);
  virtual void PaintBkImage(Painter& painter, SkinContext& ctx);
  virtual void PaintStateColors(Painter& painter, SkinContext& ctx);
  virtual void PaintStateImages(Painter& painter, SkinContext& ctx);
  virtual void PaintText(Painter& painter, SkinContext& ctx);
  virtual void PaintBorder(Painter& painter, SkinContext& ctx);
  virtual void PaintChildren(Painter& painter, SkinContext& ctx);

  // Draws one image slot into the control; false when nothing was drawn.
  bool DrawImage(Painter& painter, SkinContext& ctx, ImageSlot& slot, int fade = 255);
  // Draws a state's image with the pushed/hot/disabled fallbacks and the hot fade.
  void DrawStateImage(Painter& painter, SkinContext& ctx, ImageSlot* slots);
  bool HasHotLook() const;
  virtual bool HasHotTextColor() const { return false; }
  // Text size of text controls; 0 x 0 for others.
  virtual UiSize MeasureContent(UiSize available, SkinContext& ctx);
  // The image that gives an auto size (bkimage, else first state image set).
  virtual ImageSlot* EstimateImage();
  // Activation by click or key (Button, CheckBox).
  virtual void Activate() {}
  // Tells assistive technology about a change (EVENT_OBJECT_...).
  void NotifyAccessible(uint32_t event);
  // Moves the control; the old and the new rectangle are repainted.
  void SetPos(const UiRect& rect);

  Text16 name_;
  Window* window_ = nullptr;
  Box* parent_ = nullptr;

  bool visible_ = true;
  bool enabled_ = true;
  bool mouse_enabled_ = true;
  bool float_ = false;
  ControlState state_ = ControlState::kNormal;

  UiRect pos_;
  int fixed_width_ = kLengthStretch;
  int fixed_height_ = kLengthStretch;
  int min_width_ = -1;
  int min_height_ = -1;
  int max_width_ = kNoMaxLength;
  int max_height_ = kNoMaxLength;
  UiRect margin_;
  HorAlign hor_align_ = HorAlign::kLeft;
  VerAlign ver_align_ = VerAlign::kTop;
  bool estimate_valid_ = false;
  UiSize estimate_;
  UiSize estimate_available_;

  Text16 bk_color_;
  ImageSlot bk_image_;
  // Indexed by ControlState.
  ImageSlot state_images_[4];
  Text16 state_colors_[4];
  UiRect border_size_;
  bool border_sides_ = false;  // separate side widths were given
  Text16 border_color_;
  UiSize border_round_;
  int alpha_ = 255;

  Text16 tooltip_;
  CursorType cursor_ = CursorType::kArrow;
  Text16 acc_name_;
  bool initial_focus_ = false;
  Text16 focus_color_;
  UiRect focus_inset_;
  UiSize focus_round_{2, 2};

  int fade_ms_ = 0;  // 0..kHotFadeMs: progress of the hot fade
  uint64_t fade_last_ms_ = 0;
  bool fading_ = false;

 private:
  std::multimap<EventType, EventCallback> handlers_;
  std::multimap<EventType, EventCallback> bubbled_handlers_;
};

}  // namespace ui
