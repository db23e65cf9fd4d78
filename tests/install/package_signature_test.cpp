/*
 * Runs package verification against one key, one signature and a message built in memory, so that
 * changed input can be compared with a known good case. The first tests hand the bytes over
 * through MemoryReadAt, which can cut reads short or fail. The last one writes them to a real held
 * file and passes CheckPackage a digest gathered on the way, to see when that digest replaces a
 * second read. Message(), the key and the signature belong together: changing one of them breaks
 * the cases that expect a match.
 */
#include "package_signature.h"

#include "digest_pipe.h"
#include "package_check.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using install::SignatureCheck;

// The test signing key (tests/fixtures/signing/test-package-key.pub) and its
// signature of Message(), made with scripts/sign-package.py.
constexpr char kPublicKeyHex[] =
    "ccdaf072b9510e3d5b32d6b197c0b976bd83d5e46b2d41c17b40070af9cb4910"
    "27af99d4f80d0e5fa2820436554a942a4522258d6fe1ba923a49fa3477c26c44";
constexpr char kSignatureHex[] =
    "702c7a347c2d6190d6a17636e467bd778cb7d717324ef34de826af4f1af0d30c"
    "37b8758bca7c7cdcda4c6b3297e3292a64d574c619e6d22e08d5f021d78b79aa";

// The signature covers exactly these 3000 bytes, so neither the length nor the pattern can change
// without signing anew. The period of 251 makes the 1000-byte pieces used below start with
// different values, 0, 247 and 243, so pieces that are swapped or repeated change the content.
std::string Message() {
  std::string message(3000, '\0');
  for (size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i % 251);
  return message;
}

// Same bytes as a 64-byte key, through the key parser.
std::string Bytes(const char* hex) { return install::PublicKeyFromHex(hex); }

// Serves a string in pieces of at most `piece` bytes, or fails at `fail_at`.
class MemoryReadAt : public install::ReadAt {
 public:
  MemoryReadAt(std::string data, size_t piece, int64_t fail_at = -1)
      : data_(std::move(data)), piece_(piece), fail_at_(fail_at) {}

  int64_t Read(uint64_t offset, void* buffer, size_t size) override {
    // Only the start of a read is tested against fail_at_, and the default of -1 turns failing
    // off. With pieces of 1000 and fail_at 2000, the reads at 0 and 1000 succeed and the one at
    // 2000 returns -1.
    if (fail_at_ >= 0 && offset >= static_cast<uint64_t>(fail_at_)) return -1;
    if (offset >= data_.size()) return 0;
    // The offset is below the size here, so the subtraction cannot wrap. A count smaller than
    // asked for does not mean the end of the data; a count of 0 does.
    const size_t count = std::min({size, piece_, data_.size() - static_cast<size_t>(offset)});
    memcpy(buffer, data_.data() + offset, count);
    return static_cast<int64_t>(count);
  }

 private:
  std::string data_;
  size_t piece_;
  int64_t fail_at_;
};

TEST(PackageSignatureTest, ParsesThePublicKeyFromHex) {
  EXPECT_EQ(install::PublicKeyFromHex(kPublicKeyHex).size(), 64u);
  EXPECT_EQ(install::PublicKeyFromHex(kPublicKeyHex).substr(0, 2), "\xcc\xda");
  // Two digits fewer still make valid hex for 63 bytes. The parser answers a short key with an
  // empty string, not with a shorter key.
  EXPECT_EQ(install::PublicKeyFromHex(std::string(kPublicKeyHex).substr(2)), "");
  EXPECT_EQ(install::PublicKeyFromHex(std::string(kPublicKeyHex).replace(5, 1, "g")), "");
  EXPECT_EQ(install::PublicKeyFromHex(""), "");
}

TEST(PackageSignatureTest, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
  const std::string message = Message();
  const std::string signature = Bytes(kSignatureHex);
  std::string one_bit = message;
  one_bit[1234] ^= 0x01;
  std::string bad_signature = signature;
  // The length stays 64, so this is a wrong signature (kBad) and not a malformed one.
  bad_signature[40] ^= 0x80;
  std::string other_key = Bytes(kPublicKeyHex);
  other_key[63] ^= 0x01;  // no longer a point of the curve

  struct Case {
    const char* what;
    std::string package;
    size_t piece;
    std::string signature;
    std::string key;
    SignatureCheck expected;
  };
  const Case cases[] = {
      {"signed bytes", message, 1 << 20, signature, Bytes(kPublicKeyHex), SignatureCheck::kGood},
      {"short reads", message, 7, signature, Bytes(kPublicKeyHex), SignatureCheck::kGood},
      {"one bit changed", one_bit, 1 << 20, signature, Bytes(kPublicKeyHex), SignatureCheck::kBad},
      {"one byte more", message + "x", 1 << 20, signature, Bytes(kPublicKeyHex),
       SignatureCheck::kBad},
      {"signature changed", message, 1 << 20, bad_signature, Bytes(kPublicKeyHex),
       SignatureCheck::kBad},
      {"no signature", message, 1 << 20, "", Bytes(kPublicKeyHex), SignatureCheck::kMalformed},
      {"short signature", message, 1 << 20, signature.substr(1), Bytes(kPublicKeyHex),
       SignatureCheck::kMalformed},
      {"signature with a tail", message, 1 << 20, signature + "\n", Bytes(kPublicKeyHex),
       SignatureCheck::kMalformed},
  };
  for (const Case& c : cases) {
    MemoryReadAt package(c.package, c.piece);
    EXPECT_EQ(install::VerifyPackageSignature(package, c.signature, c.key), c.expected) << c.what;
  }
  // Refused at import or at verification, whichever CNG does.
  MemoryReadAt package(message, 1 << 20);
  EXPECT_NE(install::VerifyPackageSignature(package, signature, other_key), SignatureCheck::kGood);
}

TEST(PackageSignatureTest, AReadErrorIsNoSignatureMatch) {
  MemoryReadAt package(Message(), 1000, 2000);
  EXPECT_EQ(install::VerifyPackageSignature(package, Bytes(kSignatureHex), Bytes(kPublicKeyHex)),
            SignatureCheck::kReadFailed);
}

// A held file hashed as it is written stands for reading it all again only
// when the digest covers the very bytes of the file.
TEST(PackageSignatureTest, TheDigestTakenWhileWritingIsUsedOnlyWhenItCoversTheFile) {
  using install::PackageCheck;
  const std::string message = Message();
  std::string one_bit = message;
  one_bit[1234] ^= 0x01;
  const std::string key = Bytes(kPublicKeyHex);
  const std::string signature = Bytes(kSignatureHex);
  const std::wstring path = install_test::FreshDir(L"running_digest") + L"package.zip";

  // How the digest gets its bytes: from the file as its watcher, from a pipe that is the watcher,
  // by hand with wrong or too few bytes, or not at all.
  enum class Feed { kWatch, kPipe, kOtherBytes, kFirstHalf, kNone };
  struct Case {
    const char* what;
    std::string file;
    Feed feed;
    PackageCheck expected;  // the message is signed but is no archive
  };
  const Case cases[] = {
      {"watched writes", message, Feed::kWatch, PackageCheck::kNotAnArchive},
      {"watched writes of changed bytes", one_bit, Feed::kWatch, PackageCheck::kBadSignature},
      {"writes hashed on the pipe's thread", message, Feed::kPipe, PackageCheck::kNotAnArchive},
      {"changed bytes hashed on the pipe's thread", one_bit, Feed::kPipe,
       PackageCheck::kBadSignature},
      {"a digest of other bytes of that length is believed", message, Feed::kOtherBytes,
       PackageCheck::kBadSignature},
      {"a digest of part of the file: read it all", message, Feed::kFirstHalf,
       PackageCheck::kNotAnArchive},
      {"a digest of part of changed bytes: read it all", one_bit, Feed::kFirstHalf,
       PackageCheck::kBadSignature},
      {"no digest", message, Feed::kNone, PackageCheck::kNotAnArchive},
  };
  for (const Case& c : cases) {
    install::RunningDigest direct;
    install::DigestPipe pipe;
    sys::HeldFile file = sys::HeldFile::CreateFresh(path);
    ASSERT_TRUE(file.valid());
    if (c.feed == Feed::kWatch || c.feed == Feed::kPipe) {
      // Bytes cut back before the real ones are forgotten by the digest too.
      file.Watch(c.feed == Feed::kPipe ? static_cast<sys::AppendWatcher*>(&pipe) : &direct);
      ASSERT_TRUE(file.Append("stale bytes", 11));
      ASSERT_TRUE(file.Truncate());
    }
    for (size_t at = 0; at < c.file.size(); at += 1000) {
      ASSERT_TRUE(file.Append(c.file.data() + at, std::min<size_t>(1000, c.file.size() - at)));
    }
    // The watcher is detached before the digest is fetched, so the pipe gets no more appends once
    // it is drained.
    file.Watch(nullptr);
    install::RunningDigest& digest = c.feed == Feed::kPipe ? *pipe.Drained() : direct;
    // one_bit is 3000 bytes long like the file but differs in one byte. The file itself is
    // properly signed, so kBadSignature shows that the digest was used in place of reading it.
    if (c.feed == Feed::kOtherBytes) digest.Appended(one_bit.data(), one_bit.size());
    // 1500 of 3000 bytes: the lengths differ, so the digest must be set aside and the result must
    // follow the file's own bytes.
    if (c.feed == Feed::kFirstHalf) digest.Appended(c.file.data(), c.file.size() / 2);
    EXPECT_EQ(install::CheckPackage(file, signature, key,
                                    c.feed == Feed::kNone ? nullptr : &digest),
              c.expected)
        << c.what;
    file.Delete();
  }
}

}  // namespace
