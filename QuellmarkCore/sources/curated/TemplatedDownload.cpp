#include "QuellmarkCore/sources/curated/TemplatedDownload.hpp"

namespace quellmark {

TemplatedDownload::Answer TemplatedDownload::answer(std::optional<int> status) {
    if (!status) {
        return Answer::unknown;
    }
    if (*status >= 200 && *status <= 299) {
        return Answer::served;
    }
    if (*status == 404 || *status == 410) {
        return Answer::missing;
    }
    return Answer::unknown;
}

const TemplatedDownload::Asker& TemplatedDownload::neverAsked() {
    static const Asker asker = [](const Url&, std::stop_token) { return Answer::unknown; };
    return asker;
}

}  // namespace quellmark
