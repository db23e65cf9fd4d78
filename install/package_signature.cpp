#include "package_signature.h"

#include <windows.h>
#include <bcrypt.h>

#include <memory>
#include <cstring>
#include <vector>

namespace install {
namespace {

struct AlgorithmCloser {
  void operator()(void* algorithm) const { BCryptCloseAlgorithmProvider(algorithm, 0); }
};
struct KeyCloser {
  void operator()(void* key) const { BCryptDestroyKey(key); }
};
struct HashCloser {
  void operator()(void* hash) const { BCryptDestroyHash(hash); }
};
using Algorithm = std::unique_ptr<void, AlgorithmCloser>;
using Key = std::unique_ptr<void, KeyCloser>;
using Hash = std::unique_ptr<void, HashCloser>;

constexpr size_t kDigestSize = 32;
constexpr size_t kReadBlock = 1 << 20;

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

// SHA-256 of the whole package; false when a read fails.
bool DigestOf(ReadAt& package, unsigned char (&digest)[kDigestSize]) {
  const Algorithm sha256 = OpenAlgorithm(BCRYPT_SHA256_ALGORITHM);
  if (!sha256) return false;
  BCRYPT_HASH_HANDLE raw_hash = nullptr;
  // CreateHash/HashData/FinishHash rather than BCryptHash: Windows 7 has no one-shot call.
  if (!Ok(BCryptCreateHash(sha256.get(), &raw_hash, nullptr, 0, nullptr, 0, 0))) return false;
  const Hash hash(raw_hash);
  std::vector<unsigned char> block(kReadBlock);
  for (uint64_t offset = 0;;) {
    const int64_t got = package.Read(offset, block.data(), block.size());
    if (got < 0) return false;
    if (got == 0) break;
    if (!Ok(BCryptHashData(hash.get(), block.data(), static_cast<ULONG>(got), 0))) return false;
    offset += static_cast<uint64_t>(got);
  }
  return Ok(BCryptFinishHash(hash.get(), digest, kDigestSize, 0));
}

Key ImportPublicKey(BCRYPT_ALG_HANDLE ecdsa, const std::string& public_key) {
  std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + kPublicKeySize);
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

std::string PublicKeyFromHex(const std::string& hex) {
  if (hex.size() != kPublicKeySize * 2) return std::string();
  std::string key(kPublicKeySize, '\0');
  for (size_t i = 0; i < kPublicKeySize; ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::string();
    key[i] = static_cast<char>(high << 4 | low);
  }
  return key;
}

SignatureCheck VerifyPackageSignature(ReadAt& package, const std::string& signature,
                                      const std::string& public_key) {
  if (signature.size() != kSignatureSize || public_key.size() != kPublicKeySize) {
    return SignatureCheck::kMalformed;
  }
  const Algorithm ecdsa = OpenAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!ecdsa) return SignatureCheck::kMalformed;
  const Key key = ImportPublicKey(ecdsa.get(), public_key);
  if (!key) return SignatureCheck::kMalformed;
  unsigned char digest[kDigestSize];
  if (!DigestOf(package, digest)) return SignatureCheck::kReadFailed;
  std::vector<unsigned char> rs(signature.begin(), signature.end());
  const NTSTATUS status = BCryptVerifySignature(key.get(), nullptr, digest, kDigestSize, rs.data(),
                                                static_cast<ULONG>(rs.size()), 0);
  return Ok(status) ? SignatureCheck::kGood : SignatureCheck::kBad;
}

}  // namespace install
