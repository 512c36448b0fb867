// TEMPORARY stand-in for the launcher's entry point, used only while
// src/app/bramblequill_main.cpp is not in the tree: it brings up the Win32 backend and
// the resident window with handlers that do nothing but end the program, and runs the
// message loop. Delete it once the real entry point exists.
#include "platform/win32/Win32Backend.h"

namespace {

class EndOnUnload final : public bq::platform::ResidentEvents {
public:
    explicit EndOnUnload(bq::platform::System& system) : system_(system) {}
    void Form_MouseMove(std::int16_t, std::int16_t, float, float) override {}
    void Form_Unload(std::int16_t&) override { system_.endProgram(); }
    void P_TSK_Click(std::int16_t) override {}
    void P_SMALL_Click() override {}
    void P_SET_Click() override {}
    void P_END_Click() override { system_.endProgram(); }
    void TaskbarCreated() override {}
    void SettingsFileChanged() override {}

private:
    bq::platform::System& system_;
};

}  // namespace

int main() {
    auto backend = bq::platform::Win32Backend::create();
    bq::platform::Platform& platform = backend->platform();
    EndOnUnload events(platform.system);
    auto resident = platform.forms.createResidentWindow(events);
    if (!resident) return 1;
    return backend->run();
}
