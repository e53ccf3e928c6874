// libFuzzer's entry point for a program built with exactly one target.

#include "tests/fuzz/FuzzTarget.hpp"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quellmark::fuzz::Target target = [] {
        const auto& all = quellmark::fuzz::targets();
        if (all.size() != 1) {
            std::fprintf(stderr, "a fuzzing program holds exactly one target\n");
            std::abort();
        }
        return all.begin()->second;
    }();
    target({data, size});
    return 0;
}
