#include "QuellmarkCore/look/FlowLines.hpp"

namespace quellmark {

std::vector<std::vector<std::size_t>> FlowLines::lines(const std::vector<double>& widths,
                                                       double spacing, double available) {
    std::vector<std::vector<std::size_t>> out;
    std::vector<std::size_t> line;
    double used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const double width = widths[i];
        if (width > 0 && used > 0) {  // `width > 0` is false for NaN too
            const double candidate = used + spacing + width;
            if (candidate > available) {
                out.push_back(std::move(line));
                line = {i};
                used = width;
                continue;
            }
            used = candidate;
        } else if (width > 0) {
            used = width;
        }
        line.push_back(i);
    }
    if (!line.empty()) {
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace quellmark
