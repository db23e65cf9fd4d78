#include "config.h"

#include <fstream>
#include <sstream>

namespace collector {
namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Takes plain digits only, with no sign or spaces. The 18-digit limit keeps the sum within
// int64_t, so the loop needs no overflow check. `value` is written only on success.
bool ToInt(const std::string& text, int64_t min, int64_t max, int64_t* value) {
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (v < min || v > max) return false;
  *value = v;
  return true;
}

bool Set(Config* config, const std::string& key, const std::string& value, std::string* error) {
  int64_t number = 0;
  auto number_in = [&](int64_t min, int64_t max) {
    if (ToInt(value, min, max, &number)) return true;
    *error = key + ": expected a number from " + std::to_string(min) + " to " + std::to_string(max);
    return false;
  };
  if (key == "listen") {
    config->listen = value;
  } else if (key == "tls_cert") {
    config->tls_cert = value;
  } else if (key == "tls_key") {
    config->tls_key = value;
  } else if (key == "sign_text_file") {
    config->sign_text_file = value;
  } else if (key == "database") {
    config->database = value;
  } else if (key == "dashboard_user") {
    config->dashboard_user = value;
  } else if (key == "dashboard_token_sha256") {
    config->dashboard_token_sha256 = value;
  } else if (key == "port_file") {
    config->port_file = value;
  } else if (key == "ops_listen") {
    config->ops_listen = value;
  } else if (key == "sqlite_sync") {
    if (value != "full" && value != "normal") {
      *error = key + ": expected full or normal";
      return false;
    }
    config->sqlite_sync_full = value == "full";
  } else if (key == "threads") {
    if (!number_in(0, 1024)) return false;
    config->threads = static_cast<int>(number);
  } else if (key == "max_skew_seconds") {
    if (!number_in(0, 10LL * 365 * 86400)) return false;
    config->max_skew_seconds = number;
  } else if (key == "day_offset_minutes") {
    // Offsets west of UTC are written with a leading '-'.
    const bool west = !value.empty() && value[0] == '-';
    const std::string digits = west ? value.substr(1) : value;
    if (!ToInt(digits, 0, 14 * 60, &number)) {
      *error = key + ": expected minutes from -840 to 840";
      return false;
    }
    config->day_offset_minutes = static_cast<int>(west ? -number : number);
  } else if (key == "read_timeout_ms") {
    if (!number_in(100, 600000)) return false;
    config->read_timeout_ms = static_cast<int>(number);
  } else if (key == "idle_timeout_ms") {
    if (!number_in(100, 600000)) return false;
    config->idle_timeout_ms = static_cast<int>(number);
  } else if (key == "tls_handshake_timeout_ms") {
    if (!number_in(100, 600000)) return false;
    config->tls_handshake_timeout_ms = static_cast<int>(number);
  } else if (key == "max_connections") {
    if (!number_in(1, 1000000)) return false;
    config->max_connections = static_cast<int>(number);
  } else if (key == "max_connections_per_address") {
    if (!number_in(1, 1000000)) return false;
    config->max_connections_per_address = static_cast<int>(number);
  } else if (key == "max_requests_per_connection") {
    if (!number_in(1, 1000000)) return false;
    config->max_requests_per_connection = static_cast<int>(number);
  } else if (key == "connection_lifetime_seconds") {
    if (!number_in(1, 86400)) return false;
    config->connection_lifetime_seconds = static_cast<int>(number);
  } else if (key == "commit_wait_ms") {
    if (!number_in(100, 600000)) return false;
    config->commit_wait_ms = static_cast<int>(number);
  } else if (key == "max_batch") {
    if (!number_in(1, 100000)) return false;
    config->max_batch = static_cast<size_t>(number);
  } else if (key == "pg_writers") {
    if (!number_in(1, 64)) return false;
    config->pg_writers = static_cast<size_t>(number);
  } else {
    *error = "unknown setting: " + key;
    return false;
  }
  return true;
}

bool ReadFile(const std::string& path, Config* config, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the line in the file.
    ++number;
    line = Trim(line);
    // '#' starts a comment only at the beginning of a line; later in a line it belongs to the
    // value.
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits, so a value may contain more: "database = host=db dbname=stats"
    // sets database to "host=db dbname=stats".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      *error = path + ":" + std::to_string(number) + ": expected key = value";
      return false;
    }
    if (!Set(config, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), error)) {
      *error = path + ":" + std::to_string(number) + ": " + *error;
      return false;
    }
  }
  return true;
}

}  // namespace

bool LoadConfig(int argc, char** argv, Config* config, std::string* error) {
  // Several --config files are read in the order given, and a later one overrides an earlier one.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--config=", 0) == 0 && !ReadFile(arg.substr(9), config, error)) return false;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--config=", 0) == 0) continue;
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      *error = "expected --key=value, got " + arg;
      return false;
    }
    std::string key = arg.substr(2, eq - 2);
    // Dashes in the key become underscores, so --max-batch=50 sets max_batch. The value is left as
    // it is and, unlike in a file, not trimmed.
    for (char& c : key) {
      if (c == '-') c = '_';
    }
    if (!Set(config, key, arg.substr(eq + 1), error)) return false;
  }
  if (config->tls_cert.empty() != config->tls_key.empty()) {
    *error = "tls_cert and tls_key go together";
    return false;
  }
  if (config->sign_text_file.empty()) {
    *error = "sign_text_file is required (the file holding the report signing text)";
    return false;
  }
  std::ifstream in(config->sign_text_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A failed open leaves `in` in a failed state, which is caught here. An empty file only marks
  // `text` as failed, so it goes on to the emptiness check below.
  if (!in) {
    *error = "cannot read " + config->sign_text_file;
    return false;
  }
  config->sign_text = text.str();
  // Only line ends are removed, since editors tend to add one. Spaces stay and count as part of
  // the signing text.
  while (!config->sign_text.empty() &&
         (config->sign_text.back() == '\n' || config->sign_text.back() == '\r')) {
    config->sign_text.pop_back();
  }
  if (config->sign_text.empty()) {
    *error = config->sign_text_file + " is empty";
    return false;
  }
  return true;
}


}  // namespace collector
