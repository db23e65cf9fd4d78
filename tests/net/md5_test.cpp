/*
 * Checks net::Md5 against known digests and against itself when the same bytes arrive in pieces.
 * Digest hashes a text in a single Update and is the reference for the piecewise test, so the
 * known digests are what anchor that reference.
 */
#include "net/md5.h"

#include <algorithm>
#include <string>

#include "gtest/gtest.h"

namespace {

std::string Digest(const std::string& text) {
  net::Md5 md5;
  md5.Update(text.data(), text.size());
  return md5.HexDigest();
}

struct Rfc1321Case {
  const char* input;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const Rfc1321Case kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890"
     "1234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, MatchesTheRfc1321Suite) {
  for (const Rfc1321Case& c : kRfc1321Suite) {
    EXPECT_EQ(Digest(c.input), c.digest) << '"' << c.input << '"';
  }
}

TEST(Md5Test, PiecesGiveTheSameDigestAsOneUpdate) {
  // Lengths around the 64-byte block and the 56-byte padding boundary.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
    std::string data(length, '\0');
    // The factor 7 is odd, so 256 different bytes pass before the pattern repeats and a misplaced
    // piece changes the data.
    for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(i * 7 + 3);
    for (size_t piece : {1u, 3u, 63u, 64u}) {
      net::Md5 md5;
      for (size_t at = 0; at < length; at += piece) {
        // The last piece may be shorter: length 65 with piece 64 gives updates of 64 bytes and 1
        // byte.
        md5.Update(data.data() + at, std::min(piece, length - at));
      }
      EXPECT_EQ(md5.HexDigest(), Digest(data)) << "length " << length << " piece " << piece;
    }
  }
}

TEST(Md5Test, HashesBytesAboveAsciiAndAMillionAs) {
  // A million bytes fill exactly 15625 blocks, so the padding needs a block of its own.
  EXPECT_EQ(Digest(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
  // The code-page-936 bytes of "安装" as the reports hash them.
  EXPECT_EQ(Digest("\xb0\xb2\xd7\xb0"), "95fc97b34cf2a8da3fe4b1409597da8d");
}

}  // namespace
