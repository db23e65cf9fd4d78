// The stack protector's guard, ours rather than the compiler runtime's: that
// one seeds itself in a constructor through the old CryptoAPI, which loads a
// crypto provider (and the provider's imports) before the entry could restrict
// where DLLs come from.
#pragma once

// Gives the guard a random value. Call it from a frame without a canary (the
// entry, marked no_stack_protector) while no protected frame is live, and only
// after the DLL search is restricted (`search_restricted`: whether
// SetDefaultDllDirectories took effect): it loads cryptbase.dll, from the
// system folder by its full path where the search still starts in the
// program's own folder.
void SeedStackGuard(bool search_restricted);
