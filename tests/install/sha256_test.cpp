/*
 * Checks install::Sha256 against fixed digests of known messages and against the hash that
 * Windows' BCrypt computes for the same bytes. Digest feeds a message piece by piece and returns
 * lowercase hex, so results from both sources compare as plain strings. The vector and padding
 * tests run for each entry of kEngines, so both engine choices must agree.
 */
#include "sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using install::Sha256;

std::string Hex(const unsigned char (&digest)[Sha256::kDigestSize]) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

// Splits data into Update calls of at most piece bytes: 130 bytes in pieces of 64 go in as 64, 64
// and 2. piece must be above zero, or the loop would not advance. Empty data makes no Update call,
// so Finish alone must yield its digest.
std::string Digest(Sha256::Engine engine, const std::string& data, size_t piece) {
  Sha256 sha(engine);
  for (size_t at = 0; at < data.size(); at += piece) {
    sha.Update(data.data() + at, std::min(piece, data.size() - at));
  }
  unsigned char digest[Sha256::kDigestSize];
  sha.Finish(digest);
  return Hex(digest);
}

// The system's own SHA-256, as an independent reference.
std::string SystemDigest(const std::string& data) {
  unsigned char digest[Sha256::kDigestSize];
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  EXPECT_GE(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0), 0);
  EXPECT_GE(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), 0);
  // BCryptHashData takes a non-const pointer, hence the copy.
  std::vector<unsigned char> bytes(data.begin(), data.end());
  EXPECT_GE(BCryptHashData(hash, bytes.data(), static_cast<ULONG>(bytes.size()), 0), 0);
  EXPECT_GE(BCryptFinishHash(hash, digest, sizeof(digest), 0), 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return Hex(digest);
}

const Sha256::Engine kEngines[] = {Sha256::Engine::kBest, Sha256::Engine::kPortable};

TEST(Sha256Test, PublishedVectorsInAnyPieces) {
  struct Case {
    std::string data;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  std::printf("SHA instructions on this processor: %s\n",
              Sha256::HardwareAvailable() ? "yes" : "no");
  for (Sha256::Engine engine : kEngines) {
    for (const Case& c : cases) {
      // 63, 64 and 65 lie around SHA-256's 64-byte block; 1 << 20 exceeds the longest message,
      // which then goes in whole.
      for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1} << 20}) {
        EXPECT_EQ(Digest(engine, c.data, piece), c.digest)
            << "engine " << static_cast<int>(engine) << ", " << c.data.size() << " bytes in pieces of "
            << piece;
      }
    }
  }
}

// Every length around the padding's edges, against the system's hash.
TEST(Sha256Test, MatchesTheSystemAtEveryPaddingEdge) {
  std::mt19937 random(7);
  std::string data(300, '\0');
  for (char& c : data) c = static_cast<char>(random());
  for (size_t size = 0; size <= data.size(); ++size) {
    const std::string part = data.substr(0, size);
    const std::string expected = SystemDigest(part);
    for (Sha256::Engine engine : kEngines) {
      // Pieces vary from 1 to 70 bytes: size 69 gives 70, size 70 gives 1 again.
      ASSERT_EQ(Digest(engine, part, 1 + size % 70), expected) << size << " bytes";
    }
  }
}

// Finish must reset the state: if "xyz" still counted, the second digest would not be that of
// "abc".
TEST(Sha256Test, FinishStartsAgain) {
  Sha256 sha;
  sha.Update("xyz", 3);
  unsigned char digest[Sha256::kDigestSize];
  sha.Finish(digest);
  sha.Update("abc", 3);
  sha.Finish(digest);
  EXPECT_EQ(Hex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
