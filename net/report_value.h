// One value of a usage report, made safe for the report URL's JSON object.
#pragma once

#include <string>

namespace net {

// `"`, `\` and control bytes are escaped for JSON; then every byte that a URL
// query cannot carry as itself is percent-encoded: the space, `%`, `#`, `&`, `+`,
// `"`, `\`, DEL and every byte from 0x80 (code-page text stays in its bytes).
// A value of letters, digits and the other printable ASCII characters is
// returned unchanged, so the server's one decoding gives back the JSON text.
std::string EncodeReportValue(const std::string& value);

}  // namespace net
