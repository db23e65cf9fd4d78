// Trusts a PEM certificate in the current user's root store of the prefix, so
// that the programs under test accept the loopback servers' certificates.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust_ca CA.pem\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream pem;
  pem << in.rdbuf();
  const std::string text = pem.str();
  DWORD size = 0;
  // With no buffer this call just measures: it sets size to the bytes needed, and it fails when
  // the text is not base64 between header lines.
  if (!CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr,
                            nullptr)) {
    std::fprintf(stderr, "trust_ca: not a PEM certificate\n");
    return 1;
  }
  std::vector<BYTE> der(size);
  // Fills the buffer and sets size to the bytes written, which is the length handed to the store
  // below.
  CryptStringToBinaryA(text.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                       nullptr);
  HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                   CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
  if (!store) {
    std::fprintf(stderr, "trust_ca: cannot open the root store\n");
    return 1;
  }
  // Replacing an existing copy lets the program run again with the same certificate and still
  // succeed.
  const BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                      CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  // The store is closed whether or not the certificate went in; the exit code then tells which.
  CertCloseStore(store, 0);
  return added ? 0 : 1;
}
