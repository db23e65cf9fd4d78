#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace collector {

// One file in WAL mode; each batch is one transaction. Reads use a connection
// of their own.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, bool sync_each_commit,
                                       std::string* error);

}  // namespace collector
