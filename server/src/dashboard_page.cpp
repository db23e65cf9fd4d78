#include "dashboard_page.h"

#include "funnel_svg.h"
#include "html_text.h"
#include "percent_text.h"

namespace collector {
namespace {

constexpr char kStyle[] =
    "body{font-family:'Noto Sans CJK SC','Microsoft YaHei',sans-serif;margin:24px;color:#222}"
    "table{border-collapse:collapse;margin:12px 0}th,td{border:1px solid #ccc;padding:4px 8px}"
    "td.n{text-align:right}th{background:#f2f4f7}.charts{display:flex;gap:32px;flex-wrap:wrap}";

// `name` is the key in the counters map and must match the name counted elsewhere, such as
// "bad_sign" in the intake; `label` is the heading shown.
struct CounterLabel {
  const char* name;
  const char* label;
};
constexpr CounterLabel kCounters[] = {{"stored", "已存储上报"},
                                      {"repeats", "重复上报(已丢弃)"},
                                      {"bad_sign", "签名错误"},
                                      {"time_off", "时间偏差过大"},
                                      {"malformed", "格式错误"}};

// A counter that is not in the map shows as 0 instead of failing.
int64_t CounterValue(const Counters& counters, const char* name) {
  const auto it = counters.find(name);
  return it == counters.end() ? 0 : it->second;
}

std::string CountCell(int64_t value, const char* node) {
  return "<td class=\"n\" data-node=\"" + std::string(node) + "\">" + std::to_string(value) +
         "</td>";
}

// The cells must follow the order of the table header in DashboardPage: three for day and channel,
// five counts, four rates. In the total row one heading spans the first three.
std::string RowHtml(const FunnelRow& row, bool total) {
  std::string html = total ? "<tr class=\"total\"><th colspan=\"3\">合计</th>"
                           : "<tr><td class=\"day\">" + HtmlEscape(row.day) +
                                 "</td><td class=\"pos\">" + HtmlEscape(row.pos) +
                                 "</td><td class=\"bdvid\">" + HtmlEscape(row.bdvid) + "</td>";
  for (size_t i = 0; i < kFunnelNodes.size(); ++i)
    html += CountCell(row.machines[i], kFunnelNodes[i]);
  for (const FunnelRate& rate : kFunnelRates) {
    html += "<td class=\"n rate\">" + RateText(row, rate) + "</td>";
  }
  return html + "</tr>";
}

}  // namespace

std::string DashboardPage(const DashboardView& view) {
  const FunnelRow total = SumRows(view.rows);
  std::string html =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<title>安装统计</title><style>";
  html += kStyle;
  html += "</style></head><body><h1>安装漏斗</h1>";

  html += "<form method=\"get\" action=\"/dashboard\">";
  html += "从 <input type=\"date\" name=\"from\" value=\"" + HtmlEscape(view.from_day) +
          "\"> 到 <input type=\"date\" name=\"to\" value=\"" + HtmlEscape(view.to_day) +
          "\"> <button type=\"submit\">查询</button> <a id=\"csv\" href=\"" +
          HtmlEscape("/dashboard.csv?from=" + UrlEncode(view.from_day) +
                     "&to=" + UrlEncode(view.to_day)) +
          "\">导出 CSV</a></form>";

  html += "<table id=\"counters\"><tr>";
  for (const CounterLabel& c : kCounters) html += "<th>" + std::string(c.label) + "</th>";
  html += "</tr><tr>";
  for (const CounterLabel& c : kCounters) {
    html += "<td class=\"n\" data-counter=\"" + std::string(c.name) + "\">" +
            std::to_string(CounterValue(view.counters, c.name)) + "</td>";
  }
  html += "</tr></table>";

  html += "<div class=\"charts\"><figure><figcaption>漏斗(机器数)</figcaption>" +
          FunnelChartSvg(total) + "</figure><figure><figcaption>每日启动与安装成功</figcaption>" +
          DailyChartSvg(view.rows, 31) + "</figure></div>";

  html += "<table id=\"funnel\"><thead><tr><th>日期</th><th>渠道 pos</th><th>bdvid</th>";
  for (const char* label : kFunnelLabels) html += "<th>" + std::string(label) + "</th>";
  for (const FunnelRate& rate : kFunnelRates) html += "<th>" + std::string(rate.label) + "</th>";
  html += "</tr></thead><tbody>";
  const size_t shown = std::min(view.rows.size(), view.max_rows);
  for (size_t i = 0; i < shown; ++i) html += RowHtml(view.rows[i], false);
  html += "</tbody><tfoot>" + RowHtml(total, true) + "</tfoot></table>";
  if (shown < view.rows.size()) {
    html += "<p>仅显示前 " + std::to_string(shown) + " 行,共 " + std::to_string(view.rows.size()) +
            " 行;完整数据请导出 CSV。</p>";
  }
  html +=
      "<p>机器数按日期、渠道和步骤去重;比率:点击安装/启动、成功/点击安装、失败/点击安装、"
      "退出/启动。</p></body></html>";
  return html;
}

}  // namespace collector
