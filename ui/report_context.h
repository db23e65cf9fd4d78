// The facts of this installer run that every usage report and the install
// record carry, gathered once when the wizard starts.
#pragma once

#include <string>

#include "net/report.h"

// From the installer's own file name (e.g. L"Clipmorph_Web01_778.exe"), its
// file version text and the operating-system class. Field order of filling:
// setup, pos, os, packdt, appver, appid, bdvid.
net::ReportContext ReportContextFor(const std::wstring& module_name,
                                    const std::string& file_version, const std::string& os_class);

// The same for the running process.
net::ReportContext CurrentReportContext();
