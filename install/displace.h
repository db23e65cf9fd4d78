// Moving aside a file that cannot be replaced (typically a running executable).
#pragma once

#include <string>

#include "install_root.h"

namespace install {

// A random text for displaced names: a number in [1, 2) with six decimals, as
// "%f" prints it ("1.583112"), drawn from the system's cryptographic source so
// that nobody can tell the name in advance.
std::wstring RandomDisplaceText();

// Renames the file `name` of `folder` (a folder below `root`) to
// "<install folder><random><index>.del", both through handles (a rename inside
// the install volume works even for a running program), and schedules that
// name for deletion at the next restart. The file stays in the install folder:
// a move into the temporary folder would follow a path the user's programs can
// redirect. False when the file could not be moved aside.
bool DisplaceFile(const InstallRoot& root, const CheckedFolder& folder, const std::wstring& name,
                  int index);

// Deletes what earlier runs set aside in the install folder ("<random><n>.del":
// files that were in use, second names of read-only files), each through a
// handle once nothing uses it any more; one still in use stays for its
// restart-time deletion. Each is written in the support log.
void RemoveSetAsideFiles(const InstallRoot& root);

}  // namespace install
