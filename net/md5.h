// MD5 message digest (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace net {

class Md5 {
 public:
  Md5();

  void Update(const void* data, size_t length);

  // Digest of everything added so far: 32 lower-case hex digits. The context itself is
  // not changed, so more data may follow.
  std::string HexDigest() const;

 private:
  void Transform(const uint8_t block[64]);

  uint32_t state_[4];
  uint64_t bit_count_ = 0;
  uint8_t buffer_[64] = {};
};

}  // namespace net
