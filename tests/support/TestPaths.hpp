#pragma once
// Where the test fixtures and fake tools of this checkout are. The folders are compiled into one
// source of the harness only, so every other test object is the same in every clone and can come
// from the compiler cache.

namespace quellmark::testing {

/// tests/fixtures of the checkout the tests were built from.
const char* fixturesFolder();
/// tests/support/fakes of that checkout.
const char* fakesFolder();
/// The built program behind the root-tool shims (tests/support/fakes/SandboxTool.cpp).
const char* sandboxToolProgram();

}  // namespace quellmark::testing

#define QUELLMARK_TEST_FIXTURES (::quellmark::testing::fixturesFolder())
#define QUELLMARK_TEST_FAKES (::quellmark::testing::fakesFolder())
