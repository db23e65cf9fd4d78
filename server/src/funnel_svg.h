// The dashboard's charts, drawn on the server as inline SVG.
#pragma once

#include <string>
#include <vector>

#include "funnel.h"

namespace collector {

// Horizontal bars for the five steps of `total`, each with its count.
std::string FunnelChartSvg(const FunnelRow& total);

// Machines started and succeeded per day, oldest day on the left (at most
// `max_days` days, the newest ones).
std::string DailyChartSvg(const std::vector<FunnelRow>& rows, size_t max_days);

}  // namespace collector
