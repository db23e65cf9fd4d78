#include "zip_file_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// minizip's reads through the held file, in the order unpacking makes them:
// an entry's directory record near the end, then its header and data near the
// start, back and forth, across block boundaries and with large direct reads.
TEST(ZipFileIoTest, ReadsTheFileBytesWhereverMinizipJumps) {
  std::string content(300 * 1024 + 17, '\0');
  for (size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 131 + i / 977) % 251);
  const std::wstring path = install_test::FreshDir(L"zip_file_io") + L"data.bin";
  sys::HeldFile file = sys::HeldFile::CreateFresh(path);
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(file.Append(content.data(), content.size()));

  zlib_filefunc64_def io = install::HeldFileZipFunctions();
  void* stream =
      io.zopen64_file(io.opaque, &file, ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
  ASSERT_NE(stream, nullptr);

  struct Step {
    int origin;
    int64_t offset;
    size_t size;
  };
  const int64_t end = static_cast<int64_t>(content.size());
  const Step steps[] = {
      {ZLIB_FILEFUNC_SEEK_END, -22, 22},             // the end record
      {ZLIB_FILEFUNC_SEEK_SET, end - 5000, 46},      // a directory record
      {ZLIB_FILEFUNC_SEEK_SET, 0, 30},               // a local header
      {ZLIB_FILEFUNC_SEEK_CUR, 0, 16 * 1024},        // its data
      {ZLIB_FILEFUNC_SEEK_SET, end - 4954, 46},      // the next record: the other block
      {ZLIB_FILEFUNC_SEEK_SET, 30 + 16 * 1024, 30},  // back where the data ended
      {ZLIB_FILEFUNC_SEEK_CUR, 0, 60 * 1024},        // across the block's end
      {ZLIB_FILEFUNC_SEEK_CUR, 0, 100 * 1024},       // a large read, past both blocks
      {ZLIB_FILEFUNC_SEEK_CUR, 0, 100},              // on after it
      {ZLIB_FILEFUNC_SEEK_SET, end - 4908, 46},      // a record again
      {ZLIB_FILEFUNC_SEEK_CUR, -46, 10},             // the same record, from the block
      {ZLIB_FILEFUNC_SEEK_SET, end - 10, 64},        // a short read at the end
      {ZLIB_FILEFUNC_SEEK_SET, end + 5, 8},          // nothing past the end
  };
  for (const Step& step : steps) {
    ASSERT_EQ(io.zseek64_file(io.opaque, stream, static_cast<ZPOS64_T>(step.offset), step.origin),
              0);
    const ZPOS64_T at = io.ztell64_file(io.opaque, stream);
    std::vector<char> got(step.size);
    const uLong read = io.zread_file(io.opaque, stream, got.data(), static_cast<uLong>(got.size()));
    const size_t expected = at >= content.size() ? 0 : std::min(step.size, content.size() - at);
    EXPECT_EQ(read, expected) << "at " << at;
    EXPECT_EQ(std::string(got.data(), read), content.substr(at < content.size() ? at : 0, expected))
        << "at " << at;
    EXPECT_EQ(io.ztell64_file(io.opaque, stream), at + read) << "at " << at;
  }
  EXPECT_EQ(io.zerror_file(io.opaque, stream), 0);
  io.zclose_file(io.opaque, stream);
  file.Delete();
}

}  // namespace
