// The install funnel per day and channel, from the stored cells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

namespace collector {

// The steps of a run in funnel order: started, clicked install, succeeded,
// failed, quit.
constexpr std::array<const char*, 5> kFunnelNodes = {"inst", "install", "succeed", "error",
                                                     "iclose"};
constexpr std::array<const char*, 5> kFunnelLabels = {"启动", "点击安装", "安装成功", "安装失败",
                                                      "退出"};

struct FunnelRow {
  std::string day, pos, bdvid;
  std::array<int64_t, 5> machines{};  // in kFunnelNodes order
};

// The rates between the steps, each a share of the step it follows from.
struct FunnelRate {
  const char* label;  // shown on the page and as the CSV header
  size_t of, from;    // machines[of] / machines[from]
};
constexpr std::array<FunnelRate, 4> kFunnelRates = {
    {{"安装点击率", 1, 0}, {"安装成功率", 2, 1}, {"安装失败率", 3, 1}, {"退出率", 4, 0}}};

// Rows ordered by day (newest first), then channel. Cells of other nodes are left out.
std::vector<FunnelRow> BuildFunnelRows(const std::vector<FunnelCell>& cells);

// The sum over all rows, as one row with empty day and channel.
FunnelRow SumRows(const std::vector<FunnelRow>& rows);

// "12.5%", or "-" when the step it follows from is empty.
std::string RateText(const FunnelRow& row, const FunnelRate& rate);

}  // namespace collector
