// bramblequill.exe: the resident launcher on the real system.
#include <cstdlib>

#include "platform/win32/Win32Backend.h"
#include "resident/Form00.h"

// An exception that nothing catches ends the program. The library's default handler
// would first print the exception's type name, which brings the whole C++ name
// demangler into the executable (a sixth of its size) for a console this program
// does not have.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int main() {
    auto backend = bq::platform::Win32Backend::create();
    if (!backend) return 1;
    bq::Form00 form00(backend->platform());
    form00.Form_Load();
    if (form00.ended()) return 0;
    return backend->run();
}
