// The file name an answer suggests (Content-Disposition, else the address). The input is the
// header value and, after the first line break, the address. A suggested name is never empty and
// never holds "/" or NUL, so it names one file in the download folder (or is "." or "..", which
// the caller refuses); and the name, written back as an RFC 8187 value or a quoted string, reads
// again as the same name.

#include "QuellmarkCore/downloads/SuggestedFilename.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

namespace quellmark::fuzz {
namespace {

void checkOneComponent(const std::optional<std::string>& name, std::string_view what) {
    if (!name) {
        return;
    }
    check(!name->empty(), std::string(what) + " is empty");
    check(name->find('/') == std::string::npos, std::string(what) + " holds a slash");
    check(name->find('\0') == std::string::npos, std::string(what) + " holds a NUL");
}

std::string percentEncoded(std::string_view name) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
    }
    return out;
}

std::string quotedString(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace

QUELLMARK_FUZZ_TARGET(suggested_filename) {
    withinLinearTime(data.size(), [&] {
        const std::string_view input = text(data);
        const auto lineBreak = input.find('\n');
        const std::string_view header = input.substr(0, lineBreak);
        const std::string_view address =
            lineBreak == std::string_view::npos ? std::string_view{} : input.substr(lineBreak + 1);

        const auto name = dispositionFilename(header);
        checkOneComponent(name, "a Content-Disposition name");
        if (name) {
            check(dispositionFilename("attachment; filename*=UTF-8''" + percentEncoded(*name)) ==
                      name,
                  "a name written as an RFC 8187 value reads back differently");
            check(dispositionFilename("attachment; filename=" + quotedString(*name)) == name,
                  "a name written as a quoted string reads back differently");
        }

        HTTPResponseHead head;
        head.status = 200;
        head.headers.add("Content-Disposition", std::string(header));
        head.url = Url::parse(address).value_or(Url::parse("https://example.com/").value());
        const auto suggested = suggestedFilename(head);
        checkOneComponent(suggested, "a suggested name");
        if (name) {
            check(suggested == name, "the header's name is not the suggested one");
        }
    });
}

}  // namespace quellmark::fuzz
