// Benchmark helper (run by bench_download.py): downloads URL with HttpClient::DownloadFile
// and with a minimal libcurl loop, alternately, and prints one line per run:
//   run <method> <bytes> <wall seconds> <cpu seconds>
// then "peak <bytes>" lines: the process's peak working set after a small warm-up
// download and after all runs (equal when memory does not grow with the file).
// Usage: net_bench_download URL WARMUP_URL TARGET_FILE RUNS
#include <curl/curl.h>
#include <psapi.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net/curl_easy.h"
#include "net/download_file.h"
#include "net/http_client.h"
#include "net/verified_https.h"

namespace {

double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto seconds = [](const FILETIME& t) {
    return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

size_t PeakWorkingSet() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return counters.PeakWorkingSetSize;
}

size_t PlainWrite(char* data, size_t size, size_t count, void* file) {
  return fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// The reference: the least a libcurl program does with the same receive buffer
// and TLS settings (the same certificate check per connection), writing
// through the C runtime.
bool MinimalLoop(const char* url, const std::wstring& target) {
  FILE* file = _wfopen(target.c_str(), L"wb");
  if (file == nullptr) return false;
  const net::CurlEasy handle = net::NewCurlEasy();
  net::SetVerifiedHttps(handle.get());
  curl_easy_setopt(handle.get(), CURLOPT_BUFFERSIZE, net::kDownloadBufferBytes);
  curl_easy_setopt(handle.get(), CURLOPT_URL, url);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, PlainWrite);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, file);
  const CURLcode result = curl_easy_perform(handle.get());
  fclose(file);
  return result == CURLE_OK;
}

class CountingReceiver : public net::DownloadProgressReceiver {
 public:
  bool OnDownloadProgress(int64_t, int64_t, double) override {
    ++calls;
    return true;
  }
  long calls = 0;
};

bool RunOnce(bool with_client, const char* url, const std::wstring& target) {
  if (!with_client) return MinimalLoop(url, target);
  net::HttpClient client;
  CountingReceiver receiver;
  return client.DownloadFile(&receiver, url, "", target);
}

size_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<size_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s URL WARMUP_URL TARGET_FILE RUNS\n", argv[0]);
    return 2;
  }
  const std::string target_narrow = argv[3];
  const std::wstring target(target_narrow.begin(), target_narrow.end());
  const int runs = std::atoi(argv[4]);
  // As in the installer, a program without a console: libcurl has nowhere to trace to.
  SetStdHandle(STD_ERROR_HANDLE, nullptr);

  for (bool with_client : {true, false}) RunOnce(with_client, argv[2], target);
  std::printf("peak warmup %zu\n", PeakWorkingSet());

  for (int run = 0; run < runs; ++run) {
    // Each run starts with the other method, so that neither always follows the other.
    const bool client_first = run % 2 == 0;
    for (bool with_client : {client_first, !client_first}) {
      const double cpu_start = ProcessCpuSeconds();
      const auto wall_start = std::chrono::steady_clock::now();
      const bool ok = RunOnce(with_client, argv[1], target);
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
      const double cpu = ProcessCpuSeconds() - cpu_start;
      std::printf("run %s %zu %.3f %.3f%s\n", with_client ? "DownloadFile" : "minimal",
                  FileSize(target), wall, cpu, ok ? "" : " FAILED");
      std::fflush(stdout);
      DeleteFileW(target.c_str());
    }
  }
  std::printf("peak final %zu\n", PeakWorkingSet());
  return 0;
}
