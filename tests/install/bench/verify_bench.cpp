// Benchmark helper (run by verify_bench.py): downloads URL (a package) with
// HttpClient::DownloadFile, then checks its signature SIG_FILE through an open
// handle as the install engine does, alternately RUNS times, printing
//   download <seconds>      and      verify <result 0=good> <seconds>
// Usage: install_verify_bench URL TARGET_FILE SIG_FILE PUBLIC_KEY_HEX RUNS
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/http_client.h"
#include "sys/held_file.h"
#include "package_signature.h"
#include "test_files.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::wstring Wide(const char* text) { return std::wstring(text, text + strlen(text)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: install_verify_bench URL TARGET SIG PUBKEY RUNS\n");
    return 2;
  }
  const std::wstring target = Wide(argv[2]);
  const std::string signature = test_files::ReadFileBytes(Wide(argv[3]));
  const std::string key = install::PublicKeyFromHex(argv[4]);
  const int runs = std::atoi(argv[5]);
  for (int i = 0; i < runs; ++i) {
    // As the installer does: one held file, downloaded into and verified through.
    sys::HeldFile file = sys::HeldFile::CreateFresh(target);
    const auto download_start = std::chrono::steady_clock::now();
    const bool ok = file.valid() && net::HttpClient().DownloadFile(nullptr, argv[1], "", file);
    std::printf("download %d %.3f\n", ok ? 0 : 1, Since(download_start));

    const auto verify_start = std::chrono::steady_clock::now();
    install::HeldFileReadAt reader(file);
    const install::SignatureCheck check = install::VerifyPackageSignature(reader, signature, key);
    std::printf("verify %d %.3f\n", static_cast<int>(check), Since(verify_start));
    std::fflush(stdout);
    file.Delete();
  }
  return 0;
}
