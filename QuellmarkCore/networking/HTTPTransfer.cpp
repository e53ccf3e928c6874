#include "QuellmarkCore/networking/HTTPTransfer.hpp"

#include <algorithm>

namespace quellmark {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    for (const auto& [fieldName, fieldValue] : fields_) {
        if (sameName(fieldName, name))
            return fieldValue;
    }
    return std::nullopt;
}

void HTTPHeaders::set(std::string_view name, std::string value) {
    remove(name);
    fields_.emplace_back(std::string(name), std::move(value));
}

void HTTPHeaders::remove(std::string_view name) {
    std::erase_if(fields_, [&](const auto& field) { return sameName(field.first, name); });
}

HTTPTransferDelegate::~HTTPTransferDelegate() = default;

std::optional<HTTPRequest> HTTPTransferDelegate::willPerformRedirection(const HTTPResponseHead&,
                                                                        HTTPRequest next) {
    return next;
}

void HTTPTransferDelegate::didFinishCollecting(const TransferMetrics&) {}

}  // namespace quellmark
