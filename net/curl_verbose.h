// Where libcurl's verbose trace goes: to an attached debugger, else to stderr (the
// console of a test program; nowhere in the windowed installer).
#pragma once

namespace net {

// Sets CURLOPT_VERBOSE on `handle` (a CURL*) and chooses where its trace goes;
// leaves it off when there is neither a debugger nor a standard error.
void SetVerboseTrace(void* handle);

}  // namespace net
