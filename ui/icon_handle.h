// Owns an icon loaded with LoadImage (not shared), destroyed with the holder.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

struct IconDeleter {
  void operator()(HICON icon) const {
    if (icon) DestroyIcon(icon);
  }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
