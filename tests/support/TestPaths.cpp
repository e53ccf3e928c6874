#include "tests/support/TestPaths.hpp"

namespace quellmark::testing {

const char* fixturesFolder() {
    return QUELLMARK_TEST_FIXTURES_FOLDER;
}

const char* fakesFolder() {
    return QUELLMARK_TEST_FAKES_FOLDER;
}

const char* sandboxToolProgram() {
    return QUELLMARK_TEST_SANDBOX_TOOL;
}

}  // namespace quellmark::testing
