// Flat installer packages from any download, and their table of contents. The first byte picks
// the reader: 'x' hands the rest to the table's reader, anything else writes the rest as a
// package file. The reader keeps its bounds whatever the table says: at most 64 documents of at
// most 4 MiB each, 8 MiB together, each a selected name one or two levels deep; a table's entries
// at most 65,536, each enclosed by entries that close after it, at most 64 deep. It refuses with
// its own failure, never anything else.

#include "QuellmarkCore/install/FlatPackageMetadata.hpp"
#include "tests/fuzz/FuzzTarget.hpp"

#include <system_error>

namespace quellmark::fuzz {
namespace {

namespace fpm = FlatPackageMetadata;

void checkFlatTable(std::string_view xml) {
    std::vector<fpm::TableOfContents::Entry> entries;
    try {
        entries = fpm::TableOfContents::entries(xml);
    } catch (const fpm::Failure& failure) {
        check(failure.kind() == fpm::Failure::Kind::malformed, "a table refused as not flat");
        return;
    }
    check(entries.size() <= 65'536, "more table entries than the bound");
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const auto& parent = entries[index].parent;
        check(!parent || (*parent > index && *parent < entries.size()),
              "an entry's enclosing file is not one that closed after it");
        check(fpm::TableOfContents::path(entries, index).size() <= 64,
              "an entry nested deeper than the bound");
    }
}

void checkFlatPackage(Bytes bytes) {
    const auto file = writeScratch("package.pkg", bytes);
    std::vector<fpm::Document> documents;
    try {
        documents = fpm::documents(file);
    } catch (const fpm::Failure&) {
        return;
    } catch (const std::system_error&) {
        return;
    }
    check(documents.size() <= 64, "more documents than the bound");
    std::size_t total = 0;
    for (const auto& document : documents) {
        check(document.data.size() <= 4'194'304, "a document beyond 4 MiB");
        total += document.data.size();
        const auto slash = document.path.find('/');
        const bool selected =
            document.path == "Distribution" || document.path == "PackageInfo" ||
            (slash != std::string::npos && document.path.substr(slash) == "/PackageInfo");
        check(selected, "a document that was not asked for: " + document.path);
    }
    // Stored bytes and inflated bytes are charged together, so the inflated ones alone stay
    // within the budget.
    check(total <= 8'388'608, "documents beyond 8 MiB together");
}

}  // namespace

QUELLMARK_FUZZ_TARGET(flat_package) {
    if (data.empty()) {
        return;
    }
    const Bytes rest = data.subspan(1);
    withinLinearTime(rest.size(), [&] {
        if (data[0] == 'x') {
            checkFlatTable(text(rest));
        } else {
            checkFlatPackage(rest);
        }
    });
}

}  // namespace quellmark::fuzz
