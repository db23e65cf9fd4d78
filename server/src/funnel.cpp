/*
 * Turns stored cells, each a count for one day, channel and node, into rows with one count per
 * funnel step, and derives totals and rates from them. A sorted map groups the cells, and its
 * order becomes the order of the rows.
 */
#include "funnel.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

namespace collector {

std::vector<FunnelRow> BuildFunnelRows(const std::vector<FunnelCell>& cells) {
  // Newest day first, channels in text order within a day.
  struct Key {
    std::string day, pos, bdvid;
    bool operator<(const Key& other) const {
      if (day != other.day) return day > other.day;
      return std::tie(pos, bdvid) < std::tie(other.pos, other.bdvid);
    }
  };
  std::map<Key, FunnelRow> rows;
  for (const FunnelCell& cell : cells) {
    size_t step = kFunnelNodes.size();
    for (size_t i = 0; i < kFunnelNodes.size(); ++i) {
      if (cell.node == kFunnelNodes[i]) step = i;
    }
    // Skipping before the map is touched means that a channel with only unknown nodes gets no row.
    if (step == kFunnelNodes.size()) continue;
    FunnelRow& row = rows[Key{cell.day, cell.pos, cell.bdvid}];
    row.day = cell.day;
    row.pos = cell.pos;
    row.bdvid = cell.bdvid;
    // A new row starts at zero, and cells with the same key and node add up.
    row.machines[step] += cell.machines;
  }
  std::vector<FunnelRow> out;
  out.reserve(rows.size());
  for (auto& entry : rows) out.push_back(std::move(entry.second));
  return out;
}

FunnelRow SumRows(const std::vector<FunnelRow>& rows) {
  FunnelRow sum;
  for (const FunnelRow& row : rows) {
    for (size_t i = 0; i < sum.machines.size(); ++i) sum.machines[i] += row.machines[i];
  }
  return sum;
}

std::string RateText(const FunnelRow& row, const FunnelRate& rate) {
  const int64_t base = row.machines[rate.from];
  // Also prevents a division by zero. With 1 of 8 the result is "12.5%".
  if (base <= 0) return "-";
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f%%",
                100.0 * static_cast<double>(row.machines[rate.of]) / static_cast<double>(base));
  return text;
}

}  // namespace collector
