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
  size_t max_rows = 500;
};

std::string DashboardPage(const DashboardView& view);

}  // namespace collector
