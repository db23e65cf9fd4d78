#include "funnel_csv.h"

namespace collector {
namespace {

// Quoted when needed; a leading = + - @ gets a ' so that a spreadsheet shows a
// channel name instead of running it as a formula.
std::string Cell(const std::string& text) {
  std::string value = text;
  if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@' ||
                         value[0] == '\t' || value[0] == '\r')) {
    value.insert(value.begin(), '\'');
  }
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string FunnelCsv(const std::vector<FunnelRow>& rows) {
  std::string csv = "\xEF\xBB\xBF日期,pos,bdvid";
  for (const char* label : kFunnelLabels) csv += std::string(",") + label;
  for (const FunnelRate& rate : kFunnelRates) csv += std::string(",") + rate.label;
  csv += "\r\n";
  for (const FunnelRow& row : rows) {
    csv += Cell(row.day) + "," + Cell(row.pos) + "," + Cell(row.bdvid);
    for (const int64_t count : row.machines) csv += "," + std::to_string(count);
    for (const FunnelRate& rate : kFunnelRates) csv += "," + RateText(row, rate);
    csv += "\r\n";
  }
  return csv;
}

}  // namespace collector
