// Unpacking speed of the install engine against a minimal minizip extraction
// loop, in the same process: unpack_bench PACKAGE OUT_DIR RUNS. Prints one line
// per run and the medians. With --threads, the engine alone at chosen thread
// counts (ThreadRuns). Not a test: unpack_bench.py and run_benchmarks.py build
// the packages and run it.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "sys/folders.h"
#include "test_files.h"
#include "sys/text.h"
#include "unpack.h"
#include "unzip.h"

namespace {

double Seconds() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void MakeParents(const std::string& path) {
  for (size_t at = path.find_first_of("\\/", 3); at != std::string::npos;
       at = path.find_first_of("\\/", at + 1)) {
    CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
  }
}

// The plainest extraction minizip allows: stdio archive access, fopen/fwrite.
bool MinimalUnzip(const std::string& package, const std::string& out_dir) {
  unzFile archive = unzOpen64(package.c_str());
  if (!archive) return false;
  std::vector<char> buffer(64 * 1024);
  char name[1024];
  for (int status = unzGoToFirstFile(archive); status == UNZ_OK;
       status = unzGoToNextFile(archive)) {
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0);
    const std::string target = out_dir + name;
    MakeParents(target);
    if (target.back() == '/') continue;
    if (unzOpenCurrentFile(archive) != UNZ_OK) break;
    FILE* file = std::fopen(target.c_str(), "wb");
    int read = 0;
    while (file && (read = unzReadCurrentFile(archive, buffer.data(), buffer.size())) > 0) {
      std::fwrite(buffer.data(), 1, read, file);
    }
    if (file) std::fclose(file);
    unzCloseCurrentFile(archive);
  }
  unzClose(archive);
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Unpacks with the engine at the given thread counts, in turns:
// unpack_bench --threads OUT_DIR RUNS PACKAGE:THREADS... Prints
// "run R case C threads T S s" per unpack, C counting the cases from 1.
int ThreadRuns(int argc, wchar_t** argv) {
  std::wstring out = argv[2];
  if (out.back() != L'\\') out += L'\\';
  const int runs = _wtoi(argv[3]);
  struct Case {
    std::wstring package;
    int threads;
  };
  std::vector<Case> cases;
  for (int i = 4; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const size_t colon = arg.rfind(L':');
    if (colon == std::wstring::npos || colon < 2) return 2;
    cases.push_back({arg.substr(0, colon), _wtoi(arg.c_str() + colon + 1)});
  }
  if (runs < 1 || cases.empty()) return 2;
  for (int run = 0; run < runs; ++run) {
    // Each run starts with another case, so no case always finds the warmest cache.
    for (size_t turn = 0; turn < cases.size(); ++turn) {
      const size_t which = (turn + static_cast<size_t>(run)) % cases.size();
      const std::wstring dir = out + L"threads\\";
      test_files::DeleteTree(dir);
      sys::CreateDirTree(dir);
      std::atomic<bool> stop{false};
      const double start = Seconds();
      const install::UnpackResult result =
          install::UnpackPackage(sys::HeldFile::OpenExisting(cases[which].package), dir,
                                 nullptr, stop, cases[which].threads)
              .result;
      const double elapsed = Seconds() - start;
      if (result != install::UnpackResult::kDone) {
        std::fprintf(stderr, "case %zu failed\n", which + 1);
        return 1;
      }
      std::printf("run %d case %zu threads %d %.3f s\n", run + 1, which + 1,
                  cases[which].threads, elapsed);
      std::fflush(stdout);
    }
  }
  test_files::DeleteTree(out + L"threads\\");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 5 && std::wstring(argv[1]) == L"--threads") return ThreadRuns(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: unpack_bench PACKAGE OUT_DIR RUNS\n");
    return 2;
  }
  const std::wstring package = argv[1];
  std::wstring out = argv[2];
  if (out.back() != L'\\') out += L'\\';
  const int runs = _wtoi(argv[3]);
  if (runs < 1) return 2;

  std::vector<double> engine;
  std::vector<double> minimal;
  for (int run = 0; run < runs; ++run) {
    // Alternate the order so that neither side always finds a warmer cache.
    for (int side = 0; side < 2; ++side) {
      const bool engine_turn = (run + side) % 2 == 0;
      const std::wstring dir = out + (engine_turn ? L"engine\\" : L"minimal\\");
      test_files::DeleteTree(dir);
      sys::CreateDirTree(dir);
      const double start = Seconds();
      bool ok;
      if (engine_turn) {
        std::atomic<bool> stop{false};
        ok = install::UnpackPackage(sys::HeldFile::OpenExisting(package), dir, nullptr, stop)
                 .result == install::UnpackResult::kDone;
      } else {
        ok = MinimalUnzip(sys::WideToUtf8(package), sys::WideToUtf8(dir));
      }
      const double elapsed = Seconds() - start;
      if (!ok) {
        std::fprintf(stderr, "%s failed\n", engine_turn ? "engine" : "minimal");
        return 1;
      }
      (engine_turn ? engine : minimal).push_back(elapsed);
      std::printf("run %d %s %.3f s\n", run + 1, engine_turn ? "engine" : "minimal", elapsed);
      if (engine_turn) {
        // The same package again over what it installed: an upgrade, whose
        // switch is the time the folder holds files of two versions.
        std::atomic<bool> stop{false};
        const install::UnpackOutcome upgrade =
            install::UnpackPackage(sys::HeldFile::OpenExisting(package), dir, nullptr, stop);
        if (upgrade.result != install::UnpackResult::kDone) {
          std::fprintf(stderr, "upgrade failed\n");
          return 1;
        }
        std::printf("run %d switch %.4f s\n", run + 1, upgrade.switch_seconds);
      }
      std::fflush(stdout);
    }
  }
  std::printf("median engine %.3f s, minimal %.3f s, ratio engine/minimal %.3f\n", Median(engine),
              Median(minimal), Median(engine) / Median(minimal));
  test_files::DeleteTree(out + L"engine\\");
  test_files::DeleteTree(out + L"minimal\\");
  return 0;
}
