// Benchmark helper (run by verify_bench.py): downloads URL (a package) with
// HttpClient::DownloadFile, then checks its signature SIG_FILE through an open
// handle, then obtains it as the install engine does (DownloadPackage: hashed as
// it arrives, URL.sig fetched beside it, checked), alternately RUNS times, printing
//   download <0> <seconds>   verify <result 0=good> <seconds>   obtain <result 0=ok> <seconds>
// Usage: install_verify_bench URL TARGET_FILE SIG_FILE PUBLIC_KEY_HEX RUNS
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <string>

#include "net/http_client.h"
#include "sys/held_file.h"
#include "package_download.h"
#include "package_signature.h"
#include "sys/folders.h"
#include "sys/private_dir.h"
#include "sys/support_log.h"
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
  // The engine's own account of each attempt, for a run that fails.
  sys::OpenSupportLog(sys::GetTempDir() + L"vx-verify-bench.log");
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

    const sys::PrivateDir folder = sys::PrivateDir::Create(sys::GetTempDir(), L"vx-verify-bench");
    const std::atomic<bool> stop{false};
    const auto obtain_start = std::chrono::steady_clock::now();
    install::ObtainedPackage obtained =
        install::DownloadPackage(argv[1], folder, L"package.zip", nullptr, stop);
    std::printf("obtain %d %.3f\n", obtained.result == install::DownloadResult::kObtained ? 0 : 1,
                Since(obtain_start));
    std::fflush(stdout);
    obtained.file.Delete();
  }
  return 0;
}
