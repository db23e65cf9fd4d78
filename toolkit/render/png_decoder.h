// A PNG reader for the skin's own images: every colour type at 8 bits or less
// per sample, without interlacing. It replaces the system codec on the way to
// the first window, where that codec costs a tenth of a second to load (under
// Wine) and a few milliseconds per image.
//
//   if (auto image = ui::DecodePng(bytes.data(), bytes.size())) use(image->argb);
//
// Anything else (16-bit samples, interlacing, colour-space chunks whose meaning
// differs between readers) is left to the system codec: nullopt then means
// "not for this reader", as it does for damaged data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ui {

struct DecodedPng {
  int width = 0;
  int height = 0;
  // Rows top to bottom, 0xAARRGGBB, alpha not multiplied in.
  std::vector<uint32_t> argb;
};

std::optional<DecodedPng> DecodePng(const uint8_t* data, size_t size);

}  // namespace ui
