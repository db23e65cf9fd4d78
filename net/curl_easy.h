// RAII ownership of libcurl easy handles, and the one place that creates them:
// libcurl's process-wide initialisation runs exactly once, before the first handle.
#pragma once

#include <memory>

namespace net {

struct CurlEasyCleanup {
  void operator()(void* handle) const;
};

// Holds a CURL* (libcurl's CURL is void).
using CurlEasy = std::unique_ptr<void, CurlEasyCleanup>;

// Initialises libcurl once per process (thread-safe) and creates a new easy handle;
// null when libcurl cannot create one.
CurlEasy NewCurlEasy();

// Joins `handle` (a CURL*) to the process's cache of TLS sessions, shared by handles
// on any thread: a new connection to a server resumes the session of an earlier one
// instead of a full handshake. Each handle still makes its own connection and checks.
void ShareTlsSessions(void* handle);

}  // namespace net
