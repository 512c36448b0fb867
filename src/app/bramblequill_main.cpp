// bramblequill.exe: the resident launcher on the real system.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/win32/Win32Backend.h"
#include "resident/Form00.h"

// An exception that nothing catches ends the program. The library's default handler
// would first print the exception's type name, which brings the whole C++ name
// demangler into the executable (a sixth of its size) for a console this program
// does not have.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

int main(int argc, char** argv) {
    auto backend = bq::platform::Win32Backend::create();
    if (!backend) return 1;
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    bq::Form00 form00(backend->platform(), bq::argumentsAskForMenu(arguments));
    form00.Form_Load();
    if (form00.ended()) return 0;
    return backend->run();
}
