/*
 * Opens a zip archive held in memory through minizip and reads whole entries from it by name.
 * Opening closes the earlier package first, so a failed open leaves none. A read moves the single
 * archive handle to its entry, so reads on one package must not overlap.
 */
#include "toolkit/skin/skin_package.h"

#include <cstring>

#include "toolkit/core/utf8.h"
#include "toolkit/skin/memory_zip_io.h"
#include "unzip.h"

namespace ui {

namespace {

constexpr size_t kMaxEntryNameBytes = 256;

}  // namespace

// Lives on the heap so that the address of source, which the open archive keeps using, stays the
// same when ownership moves to impl_.
struct SkinPackage::Impl {
  MemoryZipSource source;
  unzFile zip = nullptr;
  std::string password;

  ~Impl() {
    // Runs before the members are destroyed, so source still exists while minizip closes its
    // stream.
    if (zip) unzClose(zip);
  }
};

SkinPackage::SkinPackage() = default;
SkinPackage::~SkinPackage() = default;

bool SkinPackage::OpenMemory(const void* data, size_t size, const std::string& password) {
  Close();
  if (!data || size == 0) return false;
  auto impl = std::make_unique<Impl>();
  impl->source = {static_cast<const uint8_t*>(data), size};
  impl->password = password;
  zlib_filefunc64_def funcs = MemoryZipFunctions(&impl->source);
  impl->zip = unzOpen2_64("skin", &funcs);
  if (!impl->zip) return false;
  impl_ = std::move(impl);
  return true;
}

bool SkinPackage::OpenResource(HMODULE module, const wchar_t* type, int id,
                               const std::string& password) {
  Close();
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), type);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  const DWORD size = SizeofResource(module, info);
  if (!loaded || size == 0) return false;
  // Resource memory stays mapped for the life of the module: no copy needed.
  return OpenMemory(LockResource(loaded), size, password);
}

void SkinPackage::Close() { impl_.reset(); }

bool SkinPackage::IsOpen() const { return impl_ != nullptr; }

std::optional<std::vector<uint8_t>> SkinPackage::ReadEntry(const std::wstring& entry_name) const {
  if (!impl_) return std::nullopt;
  const std::string name = WideToUtf8(entry_name);
  if (name.empty() || name.size() >= kMaxEntryNameBytes) return std::nullopt;
  unzFile zip = impl_->zip;
  if (unzLocateFile(zip, name.c_str(), 2 /* ASCII case-insensitive */) != UNZ_OK) {
    return std::nullopt;
  }
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
    return std::nullopt;
  }
  const char* password = impl_->password.empty() ? nullptr : impl_->password.c_str();
  if (unzOpenCurrentFilePassword(zip, password) != UNZ_OK) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(info.uncompressed_size));
  size_t done = 0;
  bool ok = true;
  // An empty entry skips the loop and comes back as an empty vector, not nullopt.
  while (done < bytes.size()) {
    // minizip returns the count as an int, so a piece is held to 1 GiB to keep it positive.
    const unsigned chunk =
        static_cast<unsigned>(bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done);
    const int n = unzReadCurrentFile(zip, bytes.data() + done, chunk);
    // Zero here means the data ended before the size the archive states, which fails the read just
    // as an error code does.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Closing checks the CRC once the whole entry was read.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace ui
