#include "tests/Quellmark/harness/AppTestPaths.hpp"

namespace quellmark::testing {

const char* appExecutable() {
    return QUELLMARK_APP_EXECUTABLE;
}

const char* buildScreenshotFolder() {
    return QUELLMARK_SCREENSHOT_DIR;
}

}  // namespace quellmark::testing
