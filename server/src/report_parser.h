// Reads the query of GET /api/count/flow?data=... into a Report. No HTTP
// library types, so the fuzz build compiles it as it is.
#pragma once

#include <string>
#include <string_view>

#include "report.h"

namespace collector {

enum class ParseError { kNone, kNoData, kNotAnObject, kMissingField, kBadTime };

struct ParsedReport {
  ParseError error = ParseError::kNone;
  Report report;
};

// `query`: the request target's text after '?', still percent-encoded.
// Accepts both the escaped object of current installers and the raw one of
// older installers, whose values could hold '"', '&', '+' or a lone '%'.
ParsedReport ParseReportQuery(std::string_view query);

const char* ParseErrorText(ParseError error);

}  // namespace collector
