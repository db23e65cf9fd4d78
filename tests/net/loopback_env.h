// What the test driver (net_driver.py) started on the host, read from the environment.
#pragma once

#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace net_test {

inline std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Port of a loopback server, e.g. VX_TLS_PORT.
inline std::string Port(const char* name) {
  const std::string port = EnvText(name);
  EXPECT_FALSE(port.empty()) << name << " is not set: run the test through net_driver.py";
  return port;
}

// The loopback servers' host name: the test prefix's hosts file maps it to 127.0.0.1
// and the test certificates name it (Windows' SSL policy matches DNS names only).
inline constexpr char kTestHost[] = "pkg.vexaro.test";

inline std::string TlsUrl(const std::string& path, const char* port_variable = "VX_TLS_PORT") {
  return std::string("https://") + kTestHost + ":" + Port(port_variable) + path;
}

inline std::string PlainUrl(const std::string& path) {
  return "http://127.0.0.1:" + Port("VX_HTTP_PORT") + path;
}

// A folder of the driver's own for the files of this run, with a trailing backslash.
inline std::wstring TestDir() {
  const std::string dir = EnvText("VX_TEST_DIR");
  EXPECT_FALSE(dir.empty()) << "VX_TEST_DIR is not set: run the test through net_driver.py";
  return std::wstring(dir.begin(), dir.end()) + L"\\";
}

}  // namespace net_test
