// Where libcurl's verbose trace goes: the debugger output, never the console.
#pragma once

namespace net {

// Sets CURLOPT_VERBOSE and routes the trace of `handle` (a CURL*) to OutputDebugString.
void SetVerboseTrace(void* handle);

}  // namespace net
