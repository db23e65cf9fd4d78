// Moving aside a file that cannot be replaced (typically a running executable).
#pragma once

#include <string>

namespace install {

// A random text for displaced names: a number in [1, 2) printed with "%f".
std::wstring RandomDisplaceText();

// Renames `target` to "<install_dir><random><index>.del" (a rename inside its own
// folder works even for a running program), moves that into `temp_dir` under
// "<temp_dir><random><index>.del" and schedules it for deletion at the next
// restart. Results are ignored: the caller just tries the extraction again.
void DisplaceFile(const std::wstring& target, const std::wstring& install_dir,
                  const std::wstring& temp_dir, int index);

}  // namespace install
