// An upgrade never leaves a mix of two versions in the install folder: the
// package is unpacked whole into a staging folder inside it, then a journal is
// written and each staged file is renamed onto its target (a few thousand
// renames). A run that finds a switch recorded for the staging folder there
// (switch_record.h) finishes it first; a staging folder without one is what a
// stopped unpack left, or what another program put there, and is removed.
#pragma once

#include <string>

#include "install_root.h"

namespace install {

// Names no package entry can take: IsUnambiguousName refuses any segment shaped
// like a short-name alias ("NAME~1" before the first dot), and these are too
// long to be one.
inline constexpr wchar_t kStagingName[] = L"setup-staging~1";
inline constexpr wchar_t kJournalName[] = L"setup-switch~1.journal";
// Where the switch puts the earlier version's folders that staged ones replace whole.
inline constexpr wchar_t kReplacedName[] = L"setup-replaced~1";

struct SwitchOutcome {
  unsigned long error = 0;  // 0, or the Win32 error that stopped the switch
  std::wstring name;        // the file (relative to the install folder) it stopped at
  bool begun = false;       // the journal was written: the next run finishes the switch
  double seconds = 0;       // from the journal's creation to its deletion: the time the
                            // install folder held files of two versions
  bool ok() const { return error == 0; }
};

// Brings the install folder to one version: finishes a switch whose record
// names the staging folder there; otherwise removes whatever stands at the
// journal's, the staging folder's and the replaced folder's names (links as
// links, nothing followed) and switches none of it. Then deletes the files
// earlier runs set aside (RemoveSetAsideFiles). Written in the support log.
// False when something was left (an unfinished switch stays for the next run).
bool RecoverInstallFolder(const InstallRoot& root);
// The same for a folder given by path; nothing to do when it does not exist.
void RecoverInstallFolder(const std::wstring& install_dir);

// Makes and checks every target folder and that every staged name is the
// unpack's own (in a staging folder made new: ERROR_ALREADY_EXISTS for one
// another program put there), records the switch and writes the journal
// (through to the disk), moves every staged file onto its target (a target in
// use is moved aside first), then deletes the journal, the record and the
// staging folder. A failure before the journal leaves the old files as they
// were (`begun` false); one after it leaves the switch for RecoverInstallFolder.
SwitchOutcome SwitchStaged(const InstallRoot& root, InstallRoot staging);

// Whether some thread is between a journal's creation and its deletion (a
// switch or its recovery): the end of the program lets it finish.
bool SwitchInProgress();

}  // namespace install
