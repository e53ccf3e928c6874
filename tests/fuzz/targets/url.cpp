// URLs from any document. The input is a URL and, after the first line break, a reference. A URL
// that parses has text that parses again to the same URL; resolving never throws, and neither do
// the builders but for what they document (std::invalid_argument); what they build is stable too.

#include "tests/fuzz/FuzzTarget.hpp"

#include <stdexcept>

namespace quellmark::fuzz {

QUELLMARK_FUZZ_TARGET(url) {
    withinLinearTime(data.size(), [&] {
        const std::string_view input = text(data);
        const auto lineBreak = input.find('\n');
        const std::string_view first = input.substr(0, lineBreak);
        const std::string_view reference =
            lineBreak == std::string_view::npos ? std::string_view{} : input.substr(lineBreak + 1);
        const auto url = Url::parse(first);
        if (!url) {
            return;
        }
        checkStable(*url);
        url->queryItems();
        url->lastPathComponent();
        url->pathExtension();
        try {
            checkStable(url->resolving(reference));
        } catch (const std::exception& error) {
            fail(std::string("resolving threw: ") + error.what());
        }
        try {
            checkStable(url->appendingPathComponent(reference));
        } catch (const std::invalid_argument&) {
        }
        try {
            checkStable(url->withQueryItems({{std::string(reference), std::string(first)}}));
        } catch (const std::invalid_argument&) {
        }
        try {
            checkStable(url->withScheme("https"));
        } catch (const std::invalid_argument&) {
        }
    });
}

}  // namespace quellmark::fuzz
