#pragma once
// The core's MainQueue on the Qt event loop: controllers and view models post their main-thread
// work here, and it runs on the thread that owns the queue (the GUI thread) in posting order.
//
// Thread contract: construct and destroy on the GUI thread after the QApplication exists; `post`
// may be called from any thread. A job posted from the GUI thread still waits for the event loop,
// never runs inside `post`. Jobs not yet run when the queue is destroyed are dropped.

#include "QuellmarkCore/support/MainQueue.hpp"

#include <functional>
#include <memory>

class QObject;

namespace quellmark {

class QtMainQueue final : public MainQueue {
  public:
    QtMainQueue();
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(std::function<void()> job) override;

  private:
    std::unique_ptr<QObject> context_;
};

}  // namespace quellmark
