// The usage reports the wizard sends itself (the install run sends its own).
#pragma once

#include <string>

#include "net/report.h"

// The start report ("inst"), sent `delay_ms` after the call on a thread of its
// own that holds copies only, so that nothing it uses depends on the window.
void SendStartReportLater(const net::ReportContext& report, const std::string& machine_id,
                          int delay_ms);
