# Environment of the private Wine prefix that the tests and the demo use.
# Sourced; expects ROOT. Nothing here touches the user's own ~/.wine.
export WINEPREFIX="${VX_WINEPREFIX:-$ROOT/build/wineprefix}"
export WINEARCH=win64
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer prompts, and a crashing test program ends at once
# instead of waiting in the debugger.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winedbg.exe=d}"
