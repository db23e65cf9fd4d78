#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace collector {

// The same tables in PostgreSQL, for several collectors sharing one database.
std::unique_ptr<Store> OpenPgStore(const std::string& conninfo, std::string* error);

}  // namespace collector
