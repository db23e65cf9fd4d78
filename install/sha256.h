// SHA-256 of the package as it streams in. The processor's SHA instructions
// hash about ten times faster than the system's library (Windows 7's and
// Wine's are plain code), which matters because the hash runs beside the TLS
// download on the same cores; processors without them get portable code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace install {

class Sha256 {
 public:
  static constexpr size_t kDigestSize = 32;
  enum class Engine { kBest, kPortable };

  explicit Sha256(Engine engine = Engine::kBest);

  void Update(const void* data, size_t size);
  // The digest of everything updated since construction or Reset; then Reset.
  void Finish(unsigned char (&digest)[kDigestSize]);
  void Reset();

  // Whether this processor has the SHA instructions (and the SSE4.1 they need).
  static bool HardwareAvailable();

 private:
  using BlockFunction = void (*)(uint32_t (&state)[8], const unsigned char* data, size_t blocks);

  BlockFunction blocks_;
  uint32_t state_[8];
  unsigned char pending_[64];
  size_t pending_size_ = 0;
  uint64_t total_ = 0;
};

}  // namespace install
