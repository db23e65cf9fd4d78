/*
 * Sleeps on a detached thread, so the caller returns at once; a process ending sooner sends
 * nothing.
 */
#include "ui/wizard_reports.h"

#include <windows.h>

#include <thread>

void SendStartReportLater(const net::ReportContext& report, const std::string& machine_id,
                          int delay_ms) {
  std::thread([report, machine_id, delay_ms] {
    Sleep(delay_ms);
    net::SendReport(report, machine_id, "inst", "");
  }).detach();
}
