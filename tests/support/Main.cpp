// The default main() of the test programs. TR_TEST_LOCALE, when set, becomes the process locale
// first, so that the same tests run under a locale whose decimal separator is a comma.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <locale>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (const char* name = std::getenv("TR_TEST_LOCALE"); name && *name) {
        if (!std::setlocale(LC_ALL, name)) {
            std::fprintf(stderr, "locale %s is not available\n", name);
            return 1;
        }
        std::locale::global(std::locale(name));
    }
    return RUN_ALL_TESTS();
}
