// Moving aside a file that cannot be replaced (typically a running executable).
#pragma once

#include <string>

#include "install_root.h"

namespace install {

// A random text for displaced names: a number in [1, 2) with six decimals, as
// "%f" prints it ("1.583112"), drawn from the system's cryptographic source so
// that nobody can tell the name in advance.
std::wstring RandomDisplaceText();

// Renames the file `relative` below `root` to "<install folder><random><index>.del"
// (a rename inside its own folder works even for a running program), moves that
// into `temp_dir` under "<temp_dir><random><index>.del" and schedules it for
// deletion at the next restart. When the move fails (another volume, say), the
// ".del" name in the install folder is scheduled instead, so no displaced file
// stays for good. Both moves go through one handle that `root` checked. Results
// are ignored: the caller just tries the extraction again.
void DisplaceFile(const InstallRoot& root, const std::wstring& relative,
                  const std::wstring& temp_dir, int index);

}  // namespace install
