// The folders below an install root that an unpack found or made, each held
// open and checked once, so that the files of later entries are made relative
// to a held handle. Shared by every thread of one unpack: a folder is looked
// up, made and checked under one lock, so two threads never make it twice.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "install_root.h"

namespace install {

// A safe name split at its last backslash: its folder (empty: the root) and its
// own name. Safe names use backslashes only, never two in a row, none in front.
std::pair<std::wstring, std::wstring> SplitFolderAndName(const std::wstring& name);

class HeldFolders {
 public:
  // The folder `relative` below `root` (empty: the root itself), made when
  // missing (InstallRoot::ChildFolder, which refuses in a root made new what
  // another program put there) and held for the entries after; null with the
  // Win32 error in `error`. The folder stays usable while the caller holds it, even once Clear ran.
  std::shared_ptr<const CheckedFolder> Get(const InstallRoot& root, const std::wstring& relative,
                                           DWORD* error);
  // Lets go of every folder (those still held by a caller close when it lets go).
  void Clear();

 private:
  std::shared_ptr<const CheckedFolder> GetLocked(const InstallRoot& root,
                                                 const std::wstring& relative, DWORD* error);

  std::mutex lock_;
  std::unordered_map<std::wstring, std::shared_ptr<const CheckedFolder>> folders_;
  std::wstring below_;  // the root's folder they are relative to
};

}  // namespace install
