#include "funnel_csv.h"

namespace collector {
namespace {

// A spreadsheet runs a cell that starts with one of these as a formula.
bool StartsFormula(char c) {
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Where a cell may start once a spreadsheet splits the text again: many
// locales' programs take ; (or tab) as the separator, and line breaks end rows.
bool Separates(char c) { return c == ',' || c == ';' || c == '\t' || c == '\r' || c == '\n'; }

// A text cell, always quoted (RFC 4180: quotes doubled); a ' before every
// formula character that could start a cell keeps a channel name data.
std::string TextCell(const std::string& text) {
  std::string cell = "\"";
  bool cell_start = true;
  for (const char c : text) {
    if (cell_start && StartsFormula(c)) cell += '\'';
    cell += c;
    if (c == '"') cell += '"';
    cell_start = Separates(c) || (cell_start && c == '"');  // a quote opens a cell too
  }
  return cell + "\"";
}

}  // namespace

std::string FunnelCsv(const std::vector<FunnelRow>& rows) {
  std::string csv = "\xEF\xBB\xBF日期,pos,bdvid";
  for (const char* label : kFunnelLabels) csv += std::string(",") + label;
  for (const FunnelRate& rate : kFunnelRates) csv += std::string(",") + rate.label;
  csv += "\r\n";
  for (const FunnelRow& row : rows) {
    csv += TextCell(row.day) + "," + TextCell(row.pos) + "," + TextCell(row.bdvid);
    for (const int64_t count : row.machines) csv += "," + std::to_string(count);
    for (const FunnelRate& rate : kFunnelRates) csv += "," + RateText(row, rate);
    csv += "\r\n";
  }
  return csv;
}

}  // namespace collector
