// The proof that a switch found in the install folder is this installer's own.
// The install folder is usually writable by every program of the user, so a
// journal there proves nothing: another program can write one beside a
// staging folder of its own. What proves it is a record that only an elevated
// run can write: a value under the maker's key in HKEY_LOCAL_MACHINE (writable
// by the administrators and SYSTEM only), named by the install folder's
// identity and holding the identities of the staging and replaced folders that
// run made. Identities (volume serial number and file ID) survive renames and
// cannot be given to a folder made later.
#pragma once

#include <windows.h>

#include <string>

namespace install {

struct FileIdentity {
  DWORD volume = 0;
  unsigned long long file = 0;
  bool known() const { return volume != 0 || file != 0; }
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
};

// The identity of the file or folder behind `handle`; not known when it cannot be read.
FileIdentity IdentityOf(HANDLE handle);

struct SwitchRecord {
  bool found = false;
  FileIdentity staging;
  FileIdentity replaced;  // not known: no replaced folder was made
};

// Records a switch that is about to begin in the install folder `install`,
// through to the disk. 0 or the Win32 error.
DWORD RecordSwitch(const FileIdentity& install, const SwitchRecord& record);
// The switch recorded for the install folder `install` (`found` false: none).
SwitchRecord ReadSwitchRecord(const FileIdentity& install);
// Removes the record of a switch that has ended.
void ForgetSwitch(const FileIdentity& install);

}  // namespace install
