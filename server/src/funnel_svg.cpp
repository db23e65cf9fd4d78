/*
 * Draws the funnel and daily charts as SVG text, with all coordinates worked out here. Each chart
 * scales its bars by a maximum of at least 1, so empty data gives bars of no length rather than a
 * division by zero. Colours are picked by step index, which gives a step the same colour in both
 * charts.
 */
#include "funnel_svg.h"

#include <algorithm>
#include <map>

#include "html_text.h"

namespace collector {
namespace {

// Indexed like kFunnelNodes, so a new step needs a colour here as well.
constexpr const char* kColours[] = {"#4e79a7", "#59a14f", "#2f9e44", "#e15759", "#9c755f"};

// Rounds to the nearest whole pixel for values from zero up: 12.5 becomes "13". The cast alone
// would cut off the fraction.
std::string Num(double value) { return std::to_string(static_cast<long long>(value + 0.5)); }

}  // namespace

std::string FunnelChartSvg(const FunnelRow& total) {
  constexpr int kWidth = 640, kBar = 26, kGap = 10, kLeft = 90, kRight = 90;
  // Five bars of 26 with gaps of 10 between and around them make 190.
  const int height = static_cast<int>(kFunnelNodes.size()) * (kBar + kGap) + kGap;
  const int64_t most =
      std::max<int64_t>(1, *std::max_element(total.machines.begin(), total.machines.end()));
  std::string svg =
      "<svg class=\"chart\" id=\"funnel-chart\" xmlns=\"http://www.w3.org/2000/svg\""
      " width=\"" +
      std::to_string(kWidth) + "\" height=\"" + std::to_string(height) +
      "\" role=\"img\" aria-label=\"安装漏斗\">";
  for (size_t i = 0; i < kFunnelNodes.size(); ++i) {
    const int y = kGap + static_cast<int>(i) * (kBar + kGap);
    // The longest bar gets 640 - 90 - 90 = 460 pixels, and a step with half its count gets 230.
    // The right margin leaves room for the number behind the bar.
    const double length = static_cast<double>(kWidth - kLeft - kRight) *
                          static_cast<double>(total.machines[i]) / static_cast<double>(most);
    svg += "<text x=\"" + std::to_string(kLeft - 8) + "\" y=\"" + std::to_string(y + 18) +
           "\" text-anchor=\"end\" font-size=\"14\">" + kFunnelLabels[i] + "</text>";
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           Num(length) + "\" height=\"" + std::to_string(kBar) + "\" fill=\"" + kColours[i] +
           "\"/>";
    svg += "<text class=\"bar-value\" data-node=\"" + std::string(kFunnelNodes[i]) + "\" x=\"" +
           Num(kLeft + length + 6) + "\" y=\"" + std::to_string(y + 18) + "\" font-size=\"14\">" +
           std::to_string(total.machines[i]) + "</text>";
  }
  return svg + "</svg>";
}

// Adds up all channels of a day, then drops the oldest days until `max_days` remain; YYYY-MM-DD
// text sorts by date, so the first map entry is the oldest. Days without rows get no slot, so
// neighbouring bars need not be consecutive days.
std::string DailyChartSvg(const std::vector<FunnelRow>& rows, size_t max_days) {
  std::map<std::string, FunnelRow> days;  // oldest first
  for (const FunnelRow& row : rows) {
    FunnelRow& day = days[row.day];
    for (size_t i = 0; i < day.machines.size(); ++i) day.machines[i] += row.machines[i];
  }
  while (days.size() > max_days) days.erase(days.begin());
  constexpr int kHeight = 220, kBottom = 40, kTop = 16, kSlot = 44, kLeft = 40;
  // Wide enough for the legend even with one day.
  const int width = std::max(240, kLeft + static_cast<int>(days.size()) * kSlot + 20);
  int64_t most = 1;
  for (const auto& entry : days) most = std::max(most, entry.second.machines[0]);
  most = std::max(most, int64_t{1});
  std::string svg =
      "<svg class=\"chart\" id=\"daily-chart\" xmlns=\"http://www.w3.org/2000/svg\""
      " width=\"" +
      std::to_string(width) + "\" height=\"" + std::to_string(kHeight) +
      "\" role=\"img\" aria-label=\"每日启动与安装成功\">";
  // Bars have 220 - 40 - 16 = 164 pixels of height, so a peak of 82 started machines gives 2
  // pixels per machine.
  const double scale = static_cast<double>(kHeight - kBottom - kTop) / static_cast<double>(most);
  svg += "<line x1=\"" + std::to_string(kLeft) + "\" y1=\"" + std::to_string(kHeight - kBottom) +
         "\" x2=\"" + std::to_string(width - 10) + "\" y2=\"" + std::to_string(kHeight - kBottom) +
         "\" stroke=\"#888\"/>";
  int slot = 0;
  for (const auto& [day, row] : days) {
    // Each slot is 44 wide: 6 of lead, two bars of 14 with 1 between them, and the rest as space
    // before the next day.
    const int x = kLeft + slot * kSlot + 6;
    const size_t steps[] = {0, 2};  // started, succeeded
    for (size_t k = 0; k < 2; ++k) {
      // SVG counts y downwards, so a bar starts at the base line of 180 minus its height: 50 high
      // means y = 130.
      const double h = scale * static_cast<double>(row.machines[steps[k]]);
      svg += "<rect x=\"" + std::to_string(x + static_cast<int>(k) * 15) + "\" y=\"" +
             Num(kHeight - kBottom - h) + "\" width=\"14\" height=\"" + Num(h) + "\" fill=\"" +
             kColours[steps[k]] + "\"><title>" + HtmlEscape(day) + " " + kFunnelLabels[steps[k]] +
             " " + std::to_string(row.machines[steps[k]]) + "</title></rect>";
    }
    // Cutting five characters turns "2024-05-01" into "05-01"; substr throws if the day is shorter
    // than that. The label is centred under the pair of bars.
    svg += "<text x=\"" + std::to_string(x + 14) + "\" y=\"" +
           std::to_string(kHeight - kBottom + 16) + "\" text-anchor=\"middle\" font-size=\"11\">" +
           HtmlEscape(day.substr(5)) + "</text>";
    ++slot;
  }
  // The legend uses colours 0 and 2, which must stay in step with `steps` above.
  svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kHeight - 6) +
         "\" font-size=\"12\" fill=\"" + kColours[0] + "\">■ 启动</text><text x=\"" +
         std::to_string(kLeft + 70) + "\" y=\"" + std::to_string(kHeight - 6) +
         "\" font-size=\"12\" fill=\"" + kColours[2] + "\">■ 安装成功</text>";
  return svg + "</svg>";
}

}  // namespace collector
