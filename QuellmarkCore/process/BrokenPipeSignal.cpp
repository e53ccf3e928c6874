#include "QuellmarkCore/process/BrokenPipeSignal.hpp"

#include <signal.h>

namespace quellmark::BrokenPipeSignal {

extern "C" void brokenPipeCaught(int) {}

bool install() {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) != 0) {
        return false;
    }
    if (current.sa_handler != SIG_DFL) {
        return current.sa_handler == &brokenPipeCaught;
    }
    struct sigaction caught {};
    caught.sa_handler = &brokenPipeCaught;
    sigemptyset(&caught.sa_mask);
    caught.sa_flags = SA_RESTART;
    return ::sigaction(SIGPIPE, &caught, nullptr) == 0;
}

bool isInstalled() {
    struct sigaction current {};
    return ::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == &brokenPipeCaught;
}

}  // namespace quellmark::BrokenPipeSignal
