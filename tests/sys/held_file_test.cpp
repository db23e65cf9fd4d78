#include "held_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "test_paths.h"

namespace {

std::string ReadAll(const sys::HeldFile& file) {
  std::string bytes(static_cast<size_t>(file.Size() > 0 ? file.Size() : 0), '\0');
  if (!bytes.empty()) bytes.resize(static_cast<size_t>(file.ReadAt(0, &bytes[0], bytes.size())));
  return bytes;
}

// Appends go after the end whatever reads moved the handle's pointer in between:
// reads at offsets, a cut back to nothing, a move of the object.
TEST(HeldFileTest, AppendsLandAtTheEndAcrossReadsCutsAndMoves) {
  const std::wstring path = ScratchDir(L"held") + L"file.bin";
  sys::HeldFile file = sys::HeldFile::CreateFresh(path);
  ASSERT_TRUE(file.valid());
  ASSERT_TRUE(file.Append("abcdef", 6));
  char two[2] = {};
  EXPECT_EQ(file.ReadAt(1, two, 2), 2);  // the pointer now stands at 3
  EXPECT_EQ(std::string(two, 2), "bc");
  ASSERT_TRUE(file.Append("gh", 2));
  EXPECT_EQ(ReadAll(file), "abcdefgh");

  ASSERT_TRUE(file.Truncate());
  ASSERT_TRUE(file.Append("xy", 2));
  sys::HeldFile moved = std::move(file);
  EXPECT_EQ(moved.ReadAt(0, two, 1), 1);
  ASSERT_TRUE(moved.Append("z", 1));
  ASSERT_TRUE(moved.Append("12", 2));
  EXPECT_EQ(ReadAll(moved), "xyz12");
  EXPECT_EQ(moved.Size(), 5);
  moved.Delete();
}

}  // namespace
