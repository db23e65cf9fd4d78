// The installer runs elevated but writes into folders that the same user's
// unelevated programs can change. A junction, symbolic link or mount point
// planted there would redirect an elevated create, delete or move anywhere, so
// the engine looks at every component of a path before it touches it.
#pragma once

#include <string>

namespace install {

// Whether a look at every component of `path` below `base` (each folder after
// `base`, and `path` itself) finds one that is a reparse point or cannot be
// looked at. A component that does not exist yet ends the walk, as nothing below
// it exists either. `path` starts with `base`; both may end with a backslash.
// Nothing is remembered between calls: a folder seen plain may since have been
// swapped for a link.
bool CrossesLink(const std::wstring& base, const std::wstring& path);

// The folder the user chose: `install_dir` without its last component (the
// product's own folder is the first component the engine checks).
std::wstring ChosenParent(const std::wstring& install_dir);

}  // namespace install
