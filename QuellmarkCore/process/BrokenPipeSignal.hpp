#pragma once
// Makes writing to a pipe whose reader has gone away return EPIPE instead of killing the program.
// Installed once at launch, on the main thread, before other threads write to pipes. Children
// started by the command executor get default signal handling regardless.

namespace quellmark::BrokenPipeSignal {

/// The handler: does nothing, so the interrupted write fails with EPIPE.
extern "C" void brokenPipeCaught(int signal);

/// True when `brokenPipeCaught` handles SIGPIPE afterwards. An existing handler or an ignore
/// setting is left untouched (and gives false).
bool install();

/// True when SIGPIPE is currently handled by `brokenPipeCaught`.
bool isInstalled();

}  // namespace quellmark::BrokenPipeSignal
