// GoogleTest main with GDI+ running, as the toolkit needs it for images.
#include <gtest/gtest.h>

#include "toolkit/render/gdiplus_include.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  const int result = RUN_ALL_TESTS();
  Gdiplus::GdiplusShutdown(token);
  return result;
}
