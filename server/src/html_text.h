#pragma once

#include <string>

namespace collector {

// Text made safe inside HTML/SVG elements and quoted attributes.
std::string HtmlEscape(const std::string& text);

}  // namespace collector
