// The stack protector's guard, ours rather than the compiler runtime's: that
// one seeds itself in a constructor through the old CryptoAPI, which loads a
// crypto provider (and the provider's imports) before the entry could restrict
// where DLLs come from.
#pragma once

// Gives the guard a random value. Call it from a frame without a canary (the
// entry, marked no_stack_protector) while no protected frame is live, and only
// after the DLL search is restricted: it may load cryptbase.dll.
void SeedStackGuard();
