/*
 * Follows skin data from an archive or the disk to the lookups that controls use. Paths are first
 * turned into archive entry names, the package is searched by these names, and the bytes then
 * become text, fonts, colours, classes, strings or images. The tests build small archives in
 * memory and open them on the package before anything is read. Where an entry is missing from the
 * archive, reading goes on to the disk, for which a temporary folder is made the current
 * directory. Images are shared for as long as someone holds them and are loaded again afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "test_support.h"
#include "toolkit/skin/skin_paths.h"
#include "toolkit/skin/language_file.h"
#include "toolkit/skin/skin_package.h"
#include "toolkit/skin/skin_resources.h"
#include "toolkit/xml/xml_document.h"

namespace {

using toolkit_test::MakeStoredZip;

// Entry names use forward slashes without empty, `.` or `..` parts. A `..` removes the part before
// it, or vanishes when there is none, so a name cannot climb above the archive root. A final slash
// is kept.
TEST(EntryNameTest, Normalisation) {
  struct Case {
    const wchar_t* path;
    const wchar_t* entry;
  } cases[] = {
      {L"themes\\default\\clipmorph\\..\\public\\bk\\bk_shadow.png",
       L"themes/default/public/bk/bk_shadow.png"},
      {L"themes/default/clipmorph/../public/vscrollbar/thumb_normal.png",
       L"themes/default/public/vscrollbar/thumb_normal.png"},
      {L"\\\\themes\\\\default\\.\\global.xml", L"themes/default/global.xml"},
      {L"/a//b/./c/../d.png", L"a/b/d.png"},
      {L"lang\\zh_CN\\", L"lang/zh_CN/"},
      {L"../x.png", L"x.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::ToEntryName(c.path), c.entry) << c.path;
  // This one only unifies and collapses separators; the `..` stays for the file system to resolve.
  EXPECT_EQ(ui::NormalizeBackslashes(L"themes\\default\\clipmorph\\../public//x.png"),
            L"themes\\default\\clipmorph\\..\\public\\x.png");
  // Either kind of slash at the end counts as present. An empty path stays empty, as a lone
  // backslash would mean the root of the drive.
  EXPECT_EQ(ui::WithTrailingSlash(L"themes\\default"), L"themes\\default\\");
  EXPECT_EQ(ui::WithTrailingSlash(L"clipmorph/"), L"clipmorph/");
  EXPECT_EQ(ui::WithTrailingSlash(L""), L"");
}

TEST(SkinPackageTest, FindsEntriesInMemoryWithoutRegardToCaseUpTo255Bytes) {
  // Two names on either side of the limit: 255 bytes is the longest entry found, while 256 is
  // treated as missing.
  const std::string long_name(255, 'a');
  const std::string too_long(256, 'b');
  const auto zip = MakeStoredZip({{"themes/", ""},
                                  {"themes/default/global.xml", "<Global/>"},
                                  {"themes/default/public/bk/bk_shadow.png", "PNG"},
                                  {long_name, "long"},
                                  {too_long, "too long"}});
  ui::SkinPackage package;
  ASSERT_TRUE(package.OpenMemory(zip.data(), zip.size(), ""));
  // Returns a marker for a missing entry, so that it cannot be confused with an entry that exists
  // but is empty.
  auto read = [&package](const std::wstring& name) {
    auto bytes = package.ReadEntry(name);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
  };
  EXPECT_EQ(read(L"Themes/Default/Global.XML"), "<Global/>");
  EXPECT_EQ(read(ui::ToEntryName(L"themes\\default\\clipmorph\\..\\public\\bk\\bk_shadow.png")),
            "PNG");
  EXPECT_EQ(read(std::wstring(long_name.begin(), long_name.end())), "long");
  EXPECT_EQ(read(std::wstring(too_long.begin(), too_long.end())), "<none>");
  EXPECT_EQ(read(L"themes/default/missing.xml"), "<none>");
}

TEST(SkinPackageTest, BytesThatAreNotAnArchiveOpenNothing) {
  const std::string junk = "this is not a zip archive at all";
  ui::SkinPackage package;
  EXPECT_FALSE(package.OpenMemory(junk.data(), junk.size(), ""));
  EXPECT_FALSE(package.IsOpen());
  // Opening from a resource fails in the same quiet way when the module has no such resource.
  EXPECT_FALSE(package.OpenResource(GetModuleHandleW(nullptr), L"ZIP", 135, ""));
}

// Makes a folder named after the process id, so that runs side by side do not collide, and makes
// it the current directory. Bare file names given to the skin are then found there. The destructor
// undoes both.
class TempFolder {
 public:
  TempFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"vx_skin_test_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path_.c_str(), nullptr);
    GetCurrentDirectoryW(MAX_PATH, temp);
    old_ = temp;
    SetCurrentDirectoryW(path_.c_str());
  }
  ~TempFolder() {
    // The old directory is restored first, since Windows does not remove a folder that is some
    // process's current directory.
    SetCurrentDirectoryW(old_.c_str());
    // Best effort: leave nothing large behind.
    for (const wchar_t* f : {L"big.xml", L"bom.xml", L"empty.xml"}) {
      // The folder can only be removed once empty, so a test that writes a file under a new name
      // must add it to this list.
      DeleteFileW((path_ + L"\\" + f).c_str());
    }
    RemoveDirectoryW(path_.c_str());
  }
  void Write(const wchar_t* name, const std::string& bytes) {
    // Binary mode keeps the bytes as given; text mode would turn each \n into \r\n and change the
    // size.
    FILE* f = _wfopen((path_ + L"\\" + name).c_str(), L"wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }

 private:
  std::wstring path_;
  std::wstring old_;
};

TEST(SkinResourcesTest, DiskFallbackSkipsBomAndRefusesLargeAndEmptyFiles) {
  TempFolder folder;
  folder.Write(L"bom.xml", "\xEF\xBB\xBF<Window/>");
  folder.Write(L"empty.xml", "");
  // One byte above the limit, the smallest file that must be refused.
  folder.Write(L"big.xml", std::string(ui::SkinResources::kMaxDiskFile + 1, ' '));
  // No package is opened here, so each of the reads below goes to the disk.
  ui::SkinResources skin;
  std::wstring error;
  auto text = skin.ReadTextFile(L"bom.xml", &error);
  ASSERT_TRUE(text);
  // The three marker bytes at the start of the file must not show up as a character before the
  // first tag.
  EXPECT_EQ(*text, L"<Window/>");
  EXPECT_FALSE(skin.ReadTextFile(L"big.xml", &error));
  EXPECT_EQ(error, L"File too large");
  EXPECT_FALSE(skin.ReadTextFile(L"empty.xml", &error));
  EXPECT_EQ(error, L"File is empty");
  EXPECT_FALSE(skin.ReadTextFile(L"missing.xml", &error));
  EXPECT_EQ(error, L"Error opening file");
}

TEST(SkinResourcesTest, PackageTextIsDecodedWholeAndMissingEntriesFallBackToDisk) {
  TempFolder folder;
  folder.Write(L"bom.xml", "<Disk/>");
  const auto zip = MakeStoredZip({{"themes/default/global.xml", "<Global>中</Global>"}});
  ui::SkinResources skin;
  ASSERT_TRUE(skin.package().OpenMemory(zip.data(), zip.size(), ""));
  std::wstring error;
  // The entry is asked for with backslashes and found under its slash form. The Chinese character
  // takes several bytes, so its return intact shows that the text was decoded as UTF-8.
  EXPECT_EQ(skin.ReadTextFile(L"themes\\default\\global.xml", &error).value_or(L""),
            L"<Global>中</Global>");
  // This name is not in the archive, so the text comes from the file in the current directory.
  EXPECT_EQ(skin.ReadTextFile(L"bom.xml", &error).value_or(L""), L"<Disk/>");
}

// A parse error is reported with the parser's own message, but the document is still returned and
// the test goes on.
std::unique_ptr<ui::XmlDocument> Parse(const std::wstring& xml) {
  auto doc = std::make_unique<ui::XmlDocument>();
  EXPECT_TRUE(doc->Parse(xml)) << doc->last_error();
  return doc;
}

TEST(GlobalResourcesTest, FontColourAndClassRules) {
  auto doc = Parse(
      L"<Global>"
      L"<Font id=\"system_12\" name=\"system\" size=\"12\" default=\"true\"/>"
      L"<Font id=\"big\" name=\"arial\" size=\"22\" bold=\"true\" underline=\"True\"/>"
      L"<Font id=\"system_12\" name=\"arial\" size=\"30\"/>"
      L"<Font name=\"arial\"/>"
      L"<Font id=\"nameless\" size=\"9\"/>"
      L"<TextColor name=\"white\" value=\"#ffffffff\"/>"
      L"<TextColor name=\"half\" value=\"#80000000\"/>"
      L"<TextColor name=\"noalpha\" value=\"#333333\"/>"
      L"<TextColor name=\"nohash\" value=\"ff333333\"/>"
      L"<TextColor name=\"white\" value=\"#ff000000\"/>"
      L"<TextColor value=\"#ff123456\"/>"
      L"<Class name=\"vscrollbar\" width=\"14\" fadealpha=\"true\"/>"
      L"<Class name=\"esc\" value=\"width=&quot;14&quot;\" _value=\"5\" height=\"3\"/>"
      L"<Class name=\"twice\" width=\"1\"/><Class name=\"twice\" width=\"2\"/>"
      L"<Image name=\"ignored\"/>"
      L"</Global>");
  ui::SkinResources skin;
  skin.LoadGlobal(*doc->root());

  EXPECT_EQ(skin.default_font_id(), L"system_12");
  const ui::FontInfo* system = skin.GetFont(L"");
  // An empty id asks for the default font, here the one marked default="true".
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->size, 12);  // a repeated id keeps its first font
  // The name "system" stands for a fixed face and is not used as a face name itself.
  EXPECT_EQ(system->face, L"微软雅黑");
  // A negative height asks Windows for the character height, without the internal leading that a
  // positive one includes.
  EXPECT_EQ(system->logfont.lfHeight, -12);
  const ui::FontInfo* big = skin.GetFont(L"big");
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(big->bold);
  // The value is compared with case, so "True" does not switch underlining on.
  EXPECT_FALSE(big->underline);
  // Without id: the number of fonts already defined; without size: 12.
  const ui::FontInfo* numbered = skin.GetFont(L"2");
  ASSERT_NE(numbered, nullptr);
  EXPECT_EQ(numbered->size, 12);
  // A font without a name is dropped even though it has an id. That leaves three: system_12, big
  // and the numbered one.
  EXPECT_EQ(skin.GetFont(L"nameless"), nullptr);
  EXPECT_EQ(skin.font_count(), 3u);

  EXPECT_EQ(skin.GetColor(L"white"), 0xFF000000u);  // the last value wins
  EXPECT_EQ(skin.GetColor(L"half"), 0x80000000u);
  // Six digits are read as a plain number with no alpha added, so this colour is fully
  // transparent.
  EXPECT_EQ(skin.GetColor(L"noalpha"), 0x00333333u);
  // The first character is skipped whether or not it is a hash: "ff333333" is read as f333333, and
  // one digit of alpha is lost.
  EXPECT_EQ(skin.GetColor(L"nohash"), 0x0F333333u);
  EXPECT_EQ(skin.GetColor(L"unknown"), 0u);

  // A class is stored as attribute text, in the order written and without its name, ready to be
  // parsed again as attributes.
  EXPECT_EQ(skin.GetClass(L"vscrollbar"), L"width=\"14\" fadealpha=\"true\"");
  // The content of `value` is inserted as it stands, with its quotes unescaped, while `_value` is
  // how a class gives an attribute that is itself called value.
  EXPECT_EQ(skin.GetClass(L"esc"), L"width=\"14\" value=\"5\" height=\"3\"");
  EXPECT_EQ(skin.GetClass(L"twice"), L"width=\"2\"");
  EXPECT_EQ(skin.default_text_color(), L"textdefaultcolor");
}

TEST(GlobalResourcesTest, RootAttributesRenameDefaultTextColours) {
  auto doc = Parse(L"<Global defaultfontcolor=\"a\" disabledfontcolor=\"b\"/>");
  ui::SkinResources skin;
  skin.LoadGlobal(*doc->root());
  // The attributes are kept as names and not looked up here; neither colour is defined in this
  // document.
  EXPECT_EQ(skin.default_text_color(), L"a");
  EXPECT_EQ(skin.default_disabled_text_color(), L"b");
}

TEST(SkinResourcesTest, StartReadsGlobalAndLanguageFromThePackage) {
  const auto zip = MakeStoredZip({{"themes/default/global.xml",
                                   "<Global><TextColor name=\"c\" value=\"#ff010203\"/></Global>"},
                                  {"lang/zh_CN/gdstrings.ini", "a=b\r\n;x=y\nSTR=文本"}});
  ui::SkinResources skin;
  ASSERT_TRUE(skin.package().OpenMemory(zip.data(), zip.size(), ""));
  // Start adds the missing trailing backslash to the theme folder, then reads the global file and
  // the language strings by joining their names to the given folders.
  skin.Start(L"", L"themes\\default", L"lang\\zh_CN");
  EXPECT_EQ(skin.theme_root(), L"themes\\default\\");
  EXPECT_EQ(skin.GetColor(L"c"), 0xFF010203u);
  EXPECT_EQ(skin.GetString(L"a"), L"b");
  EXPECT_EQ(skin.GetString(L"STR"), L"文本");
  // A line beginning with a semicolon defines nothing, and an id without a string gives an empty
  // text.
  EXPECT_EQ(skin.GetString(L";x"), L"");
}

TEST(LanguageFileTest, LineRules) {
  // A line counts only if it has exactly two non-empty pieces around its equals signs: "a==b" and
  // "=a=b=" have two, "a=b=c" has three and "=a" has one. Spaces in front and a final \r are
  // dropped, but the control character 0x1E stays part of the id. Its literal is split because the
  // following `a` would be read as another hex digit.
  struct Case {
    const char* text;
    const wchar_t* id;
    const wchar_t* value;  // null: nothing defined
  } cases[] = {
      {"a=b", L"a", L"b"},
      {"a==b", L"a", L"b"},
      {"a=b=c", L"a", nullptr},
      {"=a", L"a", nullptr},
      {"ab", L"ab", nullptr},
      {";a=b", L";a", nullptr},
      {"  a=b\r", L"a", L"b"},
      {"=a=b=", L"a", L"b"},
      {"\x1e"
       "a=b",
       L"\x1e"
       L"a",
       L"b"},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    auto table = ui::ParseLanguageBytes(std::vector<uint8_t>(text.begin(), text.end()));
    if (c.value) {
      // Indexing adds a missing id with an empty value, so the size check alone would pass;
      // comparing the value is what catches it.
      EXPECT_EQ(table[c.id], c.value) << c.text;
      EXPECT_EQ(table.size(), 1u) << c.text;
    } else {
      EXPECT_TRUE(table.empty()) << c.text;
    }
  }
  const char kTwo[] = "a=1\nb=2\0c=3\na=4";
  // The length is taken from the array, because building the string from the pointer would stop at
  // the zero byte in the middle.
  const std::string two(kTwo, sizeof(kTwo) - 1);
  auto table = ui::ParseLanguageBytes(std::vector<uint8_t>(two.begin(), two.end()));
  // The zero byte ends a line just as \n does. Otherwise "b=2" and "c=3" would form one line with
  // three pieces and define neither.
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(table[L"a"], L"4");  // a later line wins
}

TEST(ImageCacheTest, SharedWhileUsedAndReleasedAfterwards) {
  ui::ImageCache cache;
  int loads = 0;
  // Counts its calls, so the test can tell a shared image from one loaded again.
  auto loader = [&loads] {
    ++loads;
    return toolkit_test::MakeImage(4, 4, 0xFF00FF00);
  };
  auto first = cache.Get(L"themes/default/a.png", loader);
  auto second = cache.Get(L"themes/default/a.png", loader);
  EXPECT_EQ(first, second);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(cache.LiveCount(), 1u);
  first.reset();
  second.reset();
  // The cache does not keep images alive: once both holders let go, nothing is live and the next
  // request has to load.
  EXPECT_EQ(cache.LiveCount(), 0u);
  auto third = cache.Get(L"themes/default/a.png", loader);
  EXPECT_EQ(loads, 2);
}

// A 2 x 3 RGBA image.
const char kPng[] =
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x03"
    "\x08\x06\x00\x00\x00\xB9\xEA\xDE\x81\x00\x00\x00\x11\x49\x44\x41\x54\x78\x9C\x63\xE0\x12"
    "\x91\xFB\x0F\xC2\x0C\x18\x0C\x00\x5B\x0B\x07\x63\xA3\x03\x9B\xBE\x00\x00\x00\x00\x49\x45"
    "\x4E\x44\xAE\x42\x60\x82";

TEST(SkinResourcesTest, PrefetchedImagesReachTheCacheOnceAndFailuresFallBack) {
  // The image contains zero bytes, so its length is given explicitly; the minus 1 leaves out the
  // terminator of the literal.
  const auto zip = MakeStoredZip({{"themes/w/a.png", std::string(kPng, sizeof(kPng) - 1)},
                                  {"themes/w/bad.png", "not an image"}});
  ui::SkinResources skin;
  ASSERT_TRUE(skin.package().OpenMemory(zip.data(), zip.size(), ""));
  // The same entry twice (named two ways), an undecodable one and a missing one.
  skin.PrefetchImages({L"themes\\w\\a.png", L"themes\\w\\..\\w\\a.png", L"themes\\w\\bad.png",
                       L"themes\\w\\missing.png"});
  auto a = skin.GetImage(L"themes\\w\\a.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width(), 2);
  EXPECT_EQ(a->height(), 3);
  // Another spelling of the path leads to the same object, as both reduce to one entry name and
  // `a` still holds the image.
  EXPECT_EQ(skin.GetImage(L"themes/w/../w/a.png"), a);
  // A prefetch that failed is not an error by itself; the later request simply comes back empty.
  EXPECT_FALSE(skin.GetImage(L"themes\\w\\bad.png"));
  EXPECT_FALSE(skin.GetImage(L"themes\\w\\missing.png"));
  // Once released, the image is decoded again from the package.
  a.reset();
  auto again = skin.GetImage(L"themes\\w\\a.png");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->height(), 3);
}

}  // namespace
