/*
 * Hashes a package with SHA-256 and checks an ECDSA P-256 signature of that hash through CNG.
 * VerifyPackageSignature has DigestOfAll read the package block by block into a RunningDigest,
 * then hands the result to VerifyDigestSignature. A caller that already holds a digest can go
 * straight to that last step. CNG handles live in unique_ptrs, and an empty one means the call
 * that should have made it failed.
 */
#include "package_signature.h"

#include <windows.h>
#include <bcrypt.h>

#include <memory>
#include <cstring>
#include <vector>

namespace install {
namespace {

struct KeyCloser {
  void operator()(void* key) const { BCryptDestroyKey(key); }
};
using Algorithm = std::unique_ptr<void, CngAlgorithmCloser>;
using Key = std::unique_ptr<void, KeyCloser>;

constexpr size_t kReadBlock = 1 << 20;

// NTSTATUS is signed: error and warning codes are negative, success and informational codes are
// not.
bool Ok(NTSTATUS status) { return status >= 0; }

Algorithm OpenAlgorithm(const wchar_t* name) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!Ok(BCryptOpenAlgorithmProvider(&algorithm, name, nullptr, 0))) return Algorithm();
  return Algorithm(algorithm);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller must have checked that public_key holds kPublicKeySize bytes: the copy below reads
// that many without looking at its length.
Key ImportPublicKey(BCRYPT_ALG_HANDLE ecdsa, const std::string& public_key) {
  std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + kPublicKeySize);
  // CNG takes the header and the raw coordinates as one block. The length field counts one
  // coordinate, 64 / 2 = 32 bytes; X and Y follow directly.
  BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, kPublicKeySize / 2};
  memcpy(blob.data(), &header, sizeof(header));
  memcpy(blob.data() + sizeof(header), public_key.data(), kPublicKeySize);
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!Ok(BCryptImportKeyPair(ecdsa, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key, blob.data(),
                              static_cast<ULONG>(blob.size()), 0))) {
    return Key();
  }
  return Key(key);
}

}  // namespace

void CngAlgorithmCloser::operator()(void* algorithm) const {
  BCryptCloseAlgorithmProvider(algorithm, 0);
}

void RunningDigest::Appended(const void* data, size_t size) {
  // Bytes that come after Finish are neither hashed nor counted, until CutBack starts over.
  if (finished_) return;
  sha_.Update(data, size);
  bytes_ += static_cast<int64_t>(size);
}

void RunningDigest::CutBack() {
  sha_.Reset();
  bytes_ = 0;
  finished_ = false;
}

bool RunningDigest::Finish(unsigned char (&digest)[kDigestSize]) {
  if (finished_) return false;
  finished_ = true;  // a finished digest takes no more data
  sha_.Finish(digest);
  return true;
}

bool DigestOfAll(ReadAt& package, unsigned char (&digest)[kDigestSize]) {
  RunningDigest running;
  std::vector<unsigned char> block(kReadBlock);
  for (uint64_t offset = 0;;) {
    // A read may return less than a block, so the offset moves by what came. With full reads, 2.5
    // MiB arrives as 1, 1 and 0.5 MiB, and the 0 after them ends the loop.
    const int64_t got = package.Read(offset, block.data(), block.size());
    if (got < 0) return false;
    if (got == 0) break;
    running.Appended(block.data(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  return running.Finish(digest);
}

std::string PublicKeyFromHex(const std::string& hex) {
  if (hex.size() != kPublicKeySize * 2) return std::string();
  std::string key(kPublicKeySize, '\0');
  for (size_t i = 0; i < kPublicKeySize; ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::string();
    // The first digit is the high half: "4f" gives 4 << 4 | 15 = 79.
    key[i] = static_cast<char>(high << 4 | low);
  }
  return key;
}

SignatureCheck VerifyDigestSignature(const unsigned char (&digest)[kDigestSize],
                                     const std::string& signature, const std::string& public_key) {
  if (signature.size() != kSignatureSize || public_key.size() != kPublicKeySize) {
    return SignatureCheck::kMalformed;
  }
  // Declared before the key, so that the key is destroyed first and the provider is closed after
  // it.
  const Algorithm ecdsa = OpenAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!ecdsa) return SignatureCheck::kMalformed;
  const Key key = ImportPublicKey(ecdsa.get(), public_key);
  if (!key) return SignatureCheck::kMalformed;
  std::vector<unsigned char> rs(signature.begin(), signature.end());
  auto* hashed = const_cast<unsigned char*>(digest);  // CNG only reads it
  const NTSTATUS status = BCryptVerifySignature(key.get(), nullptr, hashed, kDigestSize, rs.data(),
                                                static_cast<ULONG>(rs.size()), 0);
  // Any failing status counts as kBad, not just a mismatch.
  return Ok(status) ? SignatureCheck::kGood : SignatureCheck::kBad;
}

SignatureCheck VerifyPackageSignature(ReadAt& package, const std::string& signature,
                                      const std::string& public_key) {
  // A malformed signature or key is told apart without reading the package.
  if (signature.size() != kSignatureSize || public_key.size() != kPublicKeySize) {
    return SignatureCheck::kMalformed;
  }
  unsigned char digest[kDigestSize];
  if (!DigestOfAll(package, digest)) return SignatureCheck::kReadFailed;
  return VerifyDigestSignature(digest, signature, public_key);
}

}  // namespace install
