#include "Quellmark/support/QtMainQueue.hpp"

#include "QuellmarkCore/support/Log.hpp"

#include <QObject>

#include <exception>

namespace quellmark {

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(std::function<void()> job) {
    QMetaObject::invokeMethod(
        context_.get(),
        [job = std::move(job)] {
            // An exception must not unwind through Qt's event loop, which is not built for it.
            try {
                job();
            } catch (const std::exception& error) {
                Log::category("ui").fault("main-thread job threw: {}", error.what());
            } catch (...) {
                Log::category("ui").fault("main-thread job threw something not an exception");
            }
        },
        Qt::QueuedConnection);
}

}  // namespace quellmark
