#pragma once
// Icons of application bundles by path, at most `capacity` of them; the oldest stored is dropped
// first (a hit does not move it). `Image` is the window system's image type; the fetch is the
// caller's (it returns an image for any path).
// Thread contract: any thread; the two collections are touched only under the lock and the fetch
// runs outside it, so two callers that miss at once both fetch and only the first is stored.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace quellmark {

template <class Image>
class AppIconCache {
  public:
    static constexpr std::size_t capacity = 600;
    using Fetch = std::function<Image(const std::filesystem::path&)>;

    explicit AppIconCache(Fetch fetch) : fetch_(std::move(fetch)) {}

    Image icon(const std::filesystem::path& url) {
        const std::string key = url.string();
        {
            std::lock_guard guard(lock_);
            if (auto found = icons_.find(key); found != icons_.end()) return found->second;
        }
        Image image = fetch_(url);
        std::lock_guard guard(lock_);
        if (icons_.contains(key)) return image;
        icons_.emplace(key, image);
        if (order_.size() >= capacity) {
            icons_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(key);
        return image;
    }

    bool holds(const std::filesystem::path& url) const {
        std::lock_guard guard(lock_);
        return icons_.contains(url.string());
    }

  private:
    Fetch fetch_;
    mutable std::mutex lock_;
    std::map<std::string, Image> icons_;
    std::deque<std::string> order_;
};

}  // namespace quellmark
