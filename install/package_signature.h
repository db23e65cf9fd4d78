// The vendor's signature of the package: ECDSA P-256 over the SHA-256 of the
// whole file, checked with Windows' own CNG. The signature file holds 64 bytes,
// r then s, each 32 bytes big-endian (scripts/sign-package.py makes it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "read_at.h"
#include "sha256.h"
#include "sys/held_file.h"

namespace install {

// Reads through the held package file (the handle that is later unpacked), so
// that the package is hashed through the same open file that is later unpacked.
class HeldFileReadAt : public ReadAt {
 public:
  explicit HeldFileReadAt(const sys::HeldFile& file) : file_(file) {}
  int64_t Read(uint64_t offset, void* buffer, size_t size) override {
    return file_.ReadAt(offset, buffer, size);
  }

 private:
  const sys::HeldFile& file_;
};

inline constexpr size_t kDigestSize = 32;

// Closes a CNG algorithm handle, for std::unique_ptr.
struct CngAlgorithmCloser {
  void operator()(void* algorithm) const;
};

// The SHA-256 of a file's bytes, taken as they are written (watching a held
// file) or read, so that a package is not read a second time just to be hashed.
class RunningDigest : public sys::AppendWatcher {
 public:
  void Appended(const void* data, size_t size) override;
  void CutBack() override;

  // How many bytes went in; -1 once the digest is finished.
  int64_t bytes() const { return finished_ ? -1 : bytes_; }
  // The digest of everything that went in; false when already finished. Ends the digest.
  bool Finish(unsigned char (&digest)[kDigestSize]);

 private:
  Sha256 sha_;
  int64_t bytes_ = 0;
  bool finished_ = false;
};

enum class SignatureCheck {
  kGood,
  kBad,         // a signature of the right form that does not match
  kMalformed,   // not 64 bytes, or a public key that is not a P-256 point
  kReadFailed,  // the package could not be read
};

inline constexpr size_t kSignatureSize = 64;
inline constexpr size_t kPublicKeySize = 64;

// The public key's 64 bytes (X then Y) from 128 hex digits; empty when malformed.
std::string PublicKeyFromHex(const std::string& hex);

// The SHA-256 of every byte of `package`; false when a read fails.
bool DigestOfAll(ReadAt& package, unsigned char (&digest)[kDigestSize]);

// Verifies `signature` with `public_key` (64 bytes, X then Y) against a package's
// digest; never kReadFailed.
SignatureCheck VerifyDigestSignature(const unsigned char (&digest)[kDigestSize],
                                     const std::string& signature, const std::string& public_key);

// Hashes every byte of `package` and verifies `signature` with `public_key`.
SignatureCheck VerifyPackageSignature(ReadAt& package, const std::string& signature,
                                      const std::string& public_key);

}  // namespace install
