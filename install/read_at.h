// Reading a file's bytes by offset, through whatever holds it open (a held
// package file, or memory in the native fuzz build).
#pragma once

#include <cstddef>
#include <cstdint>

namespace install {

class ReadAt {
 public:
  virtual ~ReadAt() = default;
  // Up to `size` bytes at `offset`: the count read, 0 at the end, -1 on failure.
  virtual int64_t Read(uint64_t offset, void* buffer, size_t size) = 0;
};

}  // namespace install
