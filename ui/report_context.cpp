/*
 * Derives the report's fields from the file name, version text and system class;
 * CurrentReportContext supplies those of the running process.
 */
#include "report_context.h"

#include "profile/product_profile.h"
#include "sys/folders.h"
#include "sys/split.h"
#include "sys/system_info.h"
#include "sys/text.h"

net::ReportContext ReportContextFor(const std::wstring& module_name,
                                    const std::string& file_version, const std::string& os_class) {
  net::ReportContext context;
  // Only the last dot and what follows are cut; a name without a dot is kept whole.
  const size_t dot = module_name.rfind(L'.');
  context.setup =
      sys::WideToAnsi(dot == std::wstring::npos ? module_name : module_name.substr(0, dot));
  // Reads the converted name, so setup must be filled first.
  context.pos = sys::GetNameField(context.setup, 1);
  context.os = os_class;
  context.packdt = file_version;
  context.appver = file_version;
  context.appid = product::kAppId;
  context.bdvid = sys::GetNameField(context.setup, 2);
  return context;
}

net::ReportContext CurrentReportContext() {
  return ReportContextFor(sys::GetModuleName(), sys::GetOwnFileVersion(), sys::GetOsClass());
}
