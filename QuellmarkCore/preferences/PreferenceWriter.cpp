#include "QuellmarkCore/preferences/PreferenceWriter.hpp"

#include <exception>
#include <utility>

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

PreferenceWriter::PreferenceWriter(std::filesystem::path file) : file_(std::move(file)) {}

PreferenceWriter::~PreferenceWriter() {
    queue_.drain();
}

void PreferenceWriter::write(Change change, Done done) {
    queue_.post([this, change = std::move(change), done = std::move(done)]() mutable {
        const auto outcome = cycle(std::move(change));
        if (done) {
            done(outcome);
        }
    });
}

void PreferenceWriter::reread(Done done) {
    queue_.post([this, done = std::move(done)] {
        const auto outcome = cycle({});
        if (done) {
            done(outcome);
        }
    });
}

PreferenceWriter::Outcome PreferenceWriter::writeNow(Change change) {
    return cycle(std::move(change));
}

void PreferenceWriter::drain() {
    queue_.drain();
}

bool PreferenceWriter::failing() const {
    std::lock_guard lock(mutex_);
    return !kept_.empty();
}

PreferenceWriter::Outcome PreferenceWriter::cycle(Change change) {
    Outcome outcome;
    bool wasFailing = false;
    bool nowFailing = false;
    {
        std::lock_guard lock(mutex_);
        wasFailing = !kept_.empty();
        if (change) {
            kept_.push_back(std::move(change));
        }
        const auto applyKept = [this](UpdatePreferences& record) {
            for (const auto& kept : kept_) {
                kept(record);
            }
        };
        if (kept_.empty()) {
            // A read alone: nothing is owed to the file.
            outcome.record = UpdatePreferences::load(file_);
        } else {
            try {
                outcome.record = UpdatePreferences::updateOrThrow(file_, applyKept);
                kept_.clear();
            } catch (const std::exception& error) {
                Log::category("preferences")
                    .error("the settings could not be saved, so the change is kept: {}",
                           error.what());
                outcome.error = error.what();
                outcome.record = UpdatePreferences::load(file_);
                applyKept(outcome.record);
            }
        }
        nowFailing = !kept_.empty();
    }
    if (wasFailing != nowFailing) {
        failingChanged_.emit(nowFailing);
    }
    return outcome;
}

}  // namespace quellmark
