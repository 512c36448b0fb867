// bramblequill.exe: the resident launcher on the real system.
#include "platform/win32/Win32Backend.h"
#include "resident/Form00.h"

int main() {
    auto backend = bq::platform::Win32Backend::create();
    if (!backend) return 1;
    bq::Form00 form00(backend->platform());
    form00.Form_Load();
    if (form00.ended()) return 0;
    return backend->run();
}
