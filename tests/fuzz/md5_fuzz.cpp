// MD5 fed in pieces of any size, compared with OpenSSL's MD5 of the same bytes,
// also for digests taken in the middle (taking one must not change the state).
#include <openssl/evp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz_text.h"
#include "net/md5.h"

namespace {

std::string ReferenceHex(const uint8_t* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

}  // namespace

// The first byte seeds the piece sizes; the rest is the message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t state = data[0] * 2654435761u + 1;
  const uint8_t* message = data + 1;
  const size_t length = size - 1;
  net::Md5 md5;
  size_t done = 0;
  int digests = 0;
  while (done < length) {
    state = state * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(length - done, (state >> 16) % 150);
    md5.Update(message + done, piece);
    done += piece;
    if (digests < 8 && ((state >> 8) & 3) == 0) {
      ++digests;
      FUZZ_CHECK(md5.HexDigest() == ReferenceHex(message, done), "after " + std::to_string(done));
    }
  }
  FUZZ_CHECK(md5.HexDigest() == ReferenceHex(message, length), "whole message");
  return 0;
}
