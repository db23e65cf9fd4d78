#include "held_folders.h"

namespace install {

std::pair<std::wstring, std::wstring> SplitFolderAndName(const std::wstring& name) {
  const size_t cut = name.find_last_of(L'\\');
  if (cut == std::wstring::npos) return {std::wstring(), name};
  return {name.substr(0, cut), name.substr(cut + 1)};
}

std::shared_ptr<const CheckedFolder> HeldFolders::Get(const InstallRoot& root,
                                                      const std::wstring& relative,
                                                      DWORD* error) {
  std::lock_guard<std::mutex> held(lock_);
  return GetLocked(root, relative, error);
}

void HeldFolders::Clear() {
  std::lock_guard<std::mutex> held(lock_);
  folders_.clear();
  below_.clear();
}

std::shared_ptr<const CheckedFolder> HeldFolders::GetLocked(const InstallRoot& root,
                                                            const std::wstring& relative,
                                                            DWORD* error) {
  // The root's own folder lives as long as the root, which outlives the extraction.
  if (relative.empty()) return std::shared_ptr<const CheckedFolder>(&root.folder(), [](const CheckedFolder*) {});
  if (below_ != root.dir()) {
    folders_.clear();
    below_ = root.dir();
  }
  const auto found = folders_.find(relative);
  if (found != folders_.end()) return found->second;
  // Each folder is opened relative to its parent, itself held from before.
  const auto [parent_name, own_name] = SplitFolderAndName(relative);
  const std::shared_ptr<const CheckedFolder> parent = GetLocked(root, parent_name, error);
  if (!parent) return nullptr;
  CheckedFolder folder = root.ChildFolder(*parent, own_name);
  if (!folder.valid()) {
    *error = folder.error();
    return nullptr;
  }
  auto held = std::make_shared<const CheckedFolder>(std::move(folder));
  folders_.emplace(relative, held);
  return held;
}

}  // namespace install
