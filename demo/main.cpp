// quellmark-demo: a sample Mac for trying the program without one. Writes the tree into a fresh
// folder, serves its feeds and archives over loopback HTTPS, writes the signing tools' stand-ins,
// prints the environment the program needs (also into --env FILE, written once everything is
// ready) and serves until interrupted; the folder goes with it.
//
//   quellmark-demo [--env FILE]

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "demo/DemoMachine.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestCertificateAuthority.hpp"
#include "tests/support/TestHttpServer.hpp"

namespace {

/// Single-quoted for a POSIX shell.
std::string demoShellWord(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

int main(int argc, char* argv[]) {
    std::string envFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--env") == 0 && i + 1 < argc) {
            envFile = argv[++i];
        } else {
            std::cerr << "usage: quellmark-demo [--env FILE]\n";
            return 2;
        }
    }
    // Interrupts are taken by sigwait below, never by the server's threads.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    try {
        using namespace quellmark;
        const auto& authority = testing::TestCertificateAuthority::shared();
        testing::TempDir folder;
        testing::TestHttpServer server(authority, testing::Strictness::record);
        demo::DemoMachine mac(folder / "Mac", folder / "releases", server);
        for (const auto& app : demo::sampleApps()) {
            mac.add(app);
        }
        const std::string environment =
            "QUELLMARK_ROOT=" + demoShellWord(mac.root().string()) + "\n" +
            "QUELLMARK_DEMO_CA=" + demoShellWord(authority.caFile().string()) + "\n";
        std::cout << environment << std::flush;
        if (!envFile.empty()) {
            // Written whole under another name first, so a reader never sees half of it.
            const std::string partial = envFile + ".partial";
            std::ofstream(partial) << environment;
            std::rename(partial.c_str(), envFile.c_str());
        }
        std::cerr << "quellmark-demo: a sample Mac of " << demo::sampleApps().size()
                  << " applications at " << mac.root().string() << ", served at "
                  << server.baseUrl() << "; stop with Ctrl-C\n";
        int received = 0;
        sigwait(&stopping, &received);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "quellmark-demo: " << error.what() << "\n";
        return 1;
    }
}
