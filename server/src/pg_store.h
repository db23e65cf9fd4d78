#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace collector {

// The same tables in PostgreSQL, for several collectors sharing one database.
// `writers`: connections that write batches at the same time.
std::unique_ptr<Store> OpenPgStore(const std::string& conninfo, size_t writers,
                                   std::string* error);

}  // namespace collector
