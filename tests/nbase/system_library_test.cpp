// Run by dll_search_driver.py from a folder that holds a planted DLL under each
// name used here, every one set native-first (as Windows treats names outside
// KnownDLLs). This process never calls SetDefaultDllDirectories, so a load by
// name searches its own folder first: the system a fallback exists for.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "toolkit/nbase/system_library.h"

namespace {

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  return module ? std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH)) : L"(none)";
}

std::wstring Lower(std::wstring text) {
  CharLowerW(&text[0]);
  return text;
}

std::wstring OwnFolder() {
  const std::wstring exe = ModulePath(GetModuleHandleW(nullptr));
  return exe.substr(0, exe.rfind(L'\\'));
}

bool PlantedWasLoaded(const wchar_t* name) {
  return GetFileAttributesW((OwnFolder() + L"\\" + name + L".loaded").c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

// The one delay-loaded call of this test (-lmsimg32 goes to the delay library).
void CallDelayLoadedMsimg32() { GradientFill(nullptr, nullptr, 0, nullptr, 0, 0); }

// Gtest runs these in order: the fallback, once chosen, stays for the process.
TEST(SystemLibrary, ByFlagTakesTheSystemCopy) {
  EXPECT_EQ(Lower(ModulePath(nbase::LoadSystemLibrary(L"oleacc.dll"))),
            Lower(nbase::SystemLibraryPath(L"oleacc.dll")));
  EXPECT_FALSE(PlantedWasLoaded(L"oleacc.dll"));
}

TEST(SystemLibrary, WithoutSearchFlagsEveryLoadNamesTheSystemFolder) {
  // The fixture works: by name, the planted copy beside the program wins.
  EXPECT_EQ(Lower(ModulePath(LoadLibraryW(L"wtsapi32.dll"))),
            Lower(OwnFolder() + L"\\wtsapi32.dll"));
  EXPECT_TRUE(PlantedWasLoaded(L"wtsapi32.dll"));

  ASSERT_EQ(GetModuleHandleW(L"msimg32.dll"), nullptr) << "loaded before the test: proves nothing";
  ASSERT_EQ(GetModuleHandleW(L"riched20.dll"), nullptr) << "loaded before the test: proves nothing";
  nbase::LoadDllsByFullSystemPath();
  const struct {
    const wchar_t* name;
    HMODULE (*load)();
  } loads[] = {
      {L"riched20.dll", [] { return nbase::LoadSystemLibrary(L"riched20.dll"); }},
      {L"msimg32.dll",
       [] {
         CallDelayLoadedMsimg32();
         return GetModuleHandleW(L"msimg32.dll");
       }},
  };
  for (const auto& load : loads) {
    SCOPED_TRACE(testing::Message()
                 << "DLL " << std::string(load.name, load.name + wcslen(load.name)));
    EXPECT_EQ(Lower(ModulePath(load.load())), Lower(nbase::SystemLibraryPath(load.name)));
    EXPECT_FALSE(PlantedWasLoaded(load.name));
  }
}

}  // namespace
