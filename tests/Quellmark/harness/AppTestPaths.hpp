#pragma once
// Where this build put the application and its screenshots. The folders are compiled into one small
// source only, so every other object of the application tests is the same in every clone and can
// come from the compiler cache.

namespace quellmark::testing {

/// The Quellmark program of this build.
const char* appExecutable();
/// The build's screenshot folder (QUELLMARK_SCREENSHOT_DIR in the environment wins over it).
const char* buildScreenshotFolder();

}  // namespace quellmark::testing
