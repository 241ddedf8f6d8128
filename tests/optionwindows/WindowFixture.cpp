#include "optionwindows/WindowFixture.hpp"

// fontconfig keeps its pattern caches for the life of the process; the leak checker of the
// sanitizer build is told so (the function is only looked up by that runtime).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace tr::test {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "option_window_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace tr::test
