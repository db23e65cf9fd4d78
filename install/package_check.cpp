#include "package_check.h"

#include "package_signature.h"
#include "zip_reader.h"

namespace install {

PackageCheck CheckPackage(const sys::HeldFile& package, const std::string& signature,
                          const std::string& public_key) {
  if (!public_key.empty()) {
    HeldFileReadAt reader(package);
    if (VerifyPackageSignature(reader, signature, public_key) != SignatureCheck::kGood) {
      return PackageCheck::kBadSignature;
    }
  }
  ZipReader archive;
  return archive.Open(package) ? PackageCheck::kAccepted : PackageCheck::kNotAnArchive;
}

}  // namespace install
