// The one dashboard page: plain HTML with server-drawn SVG, labels in
// Simplified Chinese.
#pragma once

#include <string>
#include <vector>

#include "funnel.h"
#include "store.h"

namespace collector {

struct DashboardView {
  std::vector<FunnelRow> rows;
  Counters counters;
  std::string from_day, to_day;
  std::string token;  // passed on in the page's links when the page was opened with one
  size_t max_rows = 500;
};

std::string DashboardPage(const DashboardView& view);

}  // namespace collector
