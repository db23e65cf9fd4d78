#include "package_check.h"

#include "package_signature.h"
#include "zip_reader.h"

namespace install {

PackageCheck CheckPackage(const sys::HeldFile& package, const std::string& signature,
                          const std::string& public_key, RunningDigest* written) {
  if (!public_key.empty()) {
    unsigned char digest[kDigestSize];
    // bytes() is -1 once the digest was finished, and Finish then fails as well.
    if (!(written != nullptr && written->bytes() == package.Size() && written->Finish(digest))) {
      HeldFileReadAt reader(package);
      if (!DigestOfAll(reader, digest)) return PackageCheck::kBadSignature;
    }
    if (VerifyDigestSignature(digest, signature, public_key) != SignatureCheck::kGood) {
      return PackageCheck::kBadSignature;
    }
  }
  // With a key set, the zip reader is reached only once the signature has verified, so refused
  // bytes are not parsed.
  ZipReader archive;
  return archive.Open(package) ? PackageCheck::kAccepted : PackageCheck::kNotAnArchive;
}

}  // namespace install
