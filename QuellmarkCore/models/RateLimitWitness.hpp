#pragma once
// Whether any source asked within one operation met a rate limit. A caller that must know (a
// probe) puts one into the `SourceContext` of its question; every source task of that question
// shares it and notes a rate limit there, and the caller reads it once all of them have ended.
// Thread contract: any thread; one mutex guards the flag.

#include <mutex>

namespace quellmark {

class RateLimitWitness {
  public:
    void note() {
        std::lock_guard lock(mutex_);
        noted_ = true;
    }
    bool noted() const {
        std::lock_guard lock(mutex_);
        return noted_;
    }

  private:
    mutable std::mutex mutex_;
    bool noted_ = false;
};

}  // namespace quellmark
