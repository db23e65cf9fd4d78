// The installer runs elevated but writes into folders that the same user's
// unelevated programs can change. A junction, symbolic link or mount point
// planted there would redirect an elevated create, delete or move anywhere, so
// the engine looks at every component of a path before it touches it.
#pragma once

#include <string>
#include <utility>

namespace install {

// True when a component of `path` below `base` (each folder after `base`, and
// `path` itself) is a reparse point, or cannot be looked at. Components that do
// not exist yet end the walk: nothing below them exists either. `path` starts
// with `base`; both may end with a backslash.
bool CrossesLink(const std::wstring& base, const std::wstring& path);

// CrossesLink for many paths under one base, as while unpacking, that also
// tells whether the path itself exists (the look it takes anyway). Every
// folder is looked at again for each path: one seen plain earlier may have
// been swapped for a link since, and the unpack writes as an elevated process.
class LinkGuard {
 public:
  enum class Target { kMissing, kPresent, kCrossesLink };

  explicit LinkGuard(std::wstring base) : base_(std::move(base)) {}

  // kCrossesLink as CrossesLink; otherwise whether `path` itself exists.
  Target Check(const std::wstring& path);

 private:
  std::wstring base_;
};

// The folder the user chose: `install_dir` without its last component (the
// product's own folder is the first component the engine checks).
std::wstring ChosenParent(const std::wstring& install_dir);

}  // namespace install
