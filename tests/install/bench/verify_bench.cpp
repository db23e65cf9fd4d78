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
    const auto download_start = std::chrono::steady_clock::now();
    const bool ok = net::HttpClient().DownloadFile(nullptr, argv[1], "", target);
    std::printf("download %d %.3f\n", ok ? 0 : 1, Since(download_start));

    const auto verify_start = std::chrono::steady_clock::now();
    const HANDLE file = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    install::HandleReadAt reader(file);
    const install::SignatureCheck check = install::VerifyPackageSignature(reader, signature, key);
    CloseHandle(file);
    std::printf("verify %d %.3f\n", static_cast<int>(check), Since(verify_start));
    std::fflush(stdout);
  }
  DeleteFileW(target.c_str());
  return 0;
}
