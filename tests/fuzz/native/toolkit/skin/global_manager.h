// Native stand-in for the skin globals: the default text colour names only.
#pragma once

#include "toolkit/core/text16.h"

namespace ui {

class SkinResources {
 public:
  const Text16& default_text_color() const { return text_; }
  const Text16& default_disabled_text_color() const { return disabled_; }

 private:
  Text16 text_ = UI_TEXT("textdefaultcolor");
  Text16 disabled_ = UI_TEXT("textdisabledcolor");
};

class GlobalManager {
 public:
  static SkinResources& Skin() {
    static SkinResources skin;
    return skin;
  }
};

}  // namespace ui
