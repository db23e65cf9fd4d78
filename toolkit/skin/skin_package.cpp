#include "toolkit/skin/skin_package.h"

#include <cstring>

#include "toolkit/core/utf8.h"
#include "unzip.h"

namespace ui {

namespace {

constexpr size_t kMaxEntryNameBytes = 256;

// Memory "file" handed to minizip through its I/O hooks.
struct MemoryFile {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

struct MemorySource {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  auto* source = static_cast<MemorySource*>(opaque);
  return new MemoryFile{source->data, source->size, 0};
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* file = static_cast<MemoryFile*>(stream);
  const size_t left = file->size - file->pos;
  const size_t n = size < left ? size : left;
  memcpy(buf, file->data + file->pos, n);
  file->pos += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* file = static_cast<MemoryFile*>(stream);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR:
      base = file->pos;
      break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = file->size;
      break;
    case ZLIB_FILEFUNC_SEEK_SET:
      break;
    default:
      return -1;
  }
  const ZPOS64_T target = base + offset;
  if (target > file->size) return -1;
  file->pos = static_cast<size_t>(target);
  return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf stream) {
  delete static_cast<MemoryFile*>(stream);
  return 0;
}

int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

struct SkinPackage::Impl {
  MemorySource source;
  unzFile zip = nullptr;
  std::string password;

  ~Impl() {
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
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = MemOpen;
  funcs.zread_file = MemRead;
  funcs.zwrite_file = MemWrite;
  funcs.ztell64_file = MemTell;
  funcs.zseek64_file = MemSeek;
  funcs.zclose_file = MemClose;
  funcs.zerror_file = MemError;
  funcs.opaque = &impl->source;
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
  while (done < bytes.size()) {
    const unsigned chunk =
        static_cast<unsigned>(bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done);
    const int n = unzReadCurrentFile(zip, bytes.data() + done, chunk);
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
