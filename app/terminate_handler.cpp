// The installer's own std::terminate handler. libstdc++'s default one prints the
// demangled type of an uncaught exception to stderr, which a GUI program does not
// have, and brings the whole C++ demangler (about 43 KB) into the download.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
