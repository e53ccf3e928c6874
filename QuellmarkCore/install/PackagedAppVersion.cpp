#include "QuellmarkCore/install/PackagedAppVersion.hpp"

#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <fmt/format.h>

#include <mutex>

#include "QuellmarkCore/support/Log.hpp"

namespace quellmark {

namespace {

struct BundleElementCollector {
    std::vector<PackagedAppVersion::Attributes> found;
    /// Holds the general entities the document declares, each recorded empty.
    xmlDocPtr declared = nullptr;

    BundleElementCollector() {
        declared = xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0"));
        if (declared != nullptr) {
            xmlCreateIntSubset(declared, reinterpret_cast<const xmlChar*>("document"), nullptr,
                               nullptr);
        }
    }
    ~BundleElementCollector() {
        if (declared != nullptr) {
            xmlFreeDoc(declared);
        }
    }
    BundleElementCollector(const BundleElementCollector&) = delete;
    BundleElementCollector& operator=(const BundleElementCollector&) = delete;
};

void onBundleElementStart(void* context, const xmlChar* localName, const xmlChar* prefix,
                          const xmlChar* /*uri*/, int /*namespaceCount*/,
                          const xmlChar** /*namespaces*/, int attributeCount, int /*defaulted*/,
                          const xmlChar** attributes) {
    if (prefix != nullptr ||
        std::string_view(reinterpret_cast<const char*>(localName)) != "bundle") {
        return;
    }
    PackagedAppVersion::Attributes values;
    // Each attribute is five pointers: local name, prefix, URI, value start, value end.
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + static_cast<std::ptrdiff_t>(i) * 5;
        values.insert_or_assign(std::string(reinterpret_cast<const char*>(attribute[0])),
                                std::string(reinterpret_cast<const char*>(attribute[3]),
                                            static_cast<std::size_t>(attribute[4] - attribute[3])));
    }
    static_cast<BundleElementCollector*>(context)->found.push_back(std::move(values));
}

// A declared general entity is kept by name with empty content, whatever it was declared to hold:
// a reference to it stays well-formed and expands to nothing, so no external entity is ever read
// and no entity grows the document.
void onBundleDocumentEntityDeclaration(void* context, const xmlChar* name, int type,
                                       const xmlChar* /*publicId*/, const xmlChar* /*systemId*/,
                                       xmlChar* /*content*/) {
    auto& collector = *static_cast<BundleElementCollector*>(context);
    const bool general = type == XML_INTERNAL_GENERAL_ENTITY ||
                         type == XML_EXTERNAL_GENERAL_PARSED_ENTITY ||
                         type == XML_EXTERNAL_GENERAL_UNPARSED_ENTITY;
    if (!general || collector.declared == nullptr || xmlGetPredefinedEntity(name) != nullptr ||
        xmlGetDocEntity(collector.declared, name) != nullptr) {
        return;
    }
    xmlAddDocEntity(collector.declared, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr,
                    reinterpret_cast<const xmlChar*>(""));
}

xmlEntityPtr onBundleDocumentEntity(void* context, const xmlChar* name) {
    if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) {
        return predefined;
    }
    const auto& collector = *static_cast<BundleElementCollector*>(context);
    return collector.declared == nullptr ? nullptr : xmlGetDocEntity(collector.declared, name);
}

xmlEntityPtr onBundleDocumentParameterEntity(void* /*context*/, const xmlChar* /*name*/) {
    return nullptr;
}

void onBundleDocumentError(void* /*userData*/, xmlErrorPtr /*error*/) {
    // A failure is read from the context's well-formedness flag; nothing is printed.
}

}  // namespace

std::optional<BundleVersionSnapshot> PackagedAppVersion::Reading::version() const {
    if (const auto* found = std::get_if<Version>(&value)) {
        return found->snapshot;
    }
    return std::nullopt;
}

std::optional<PackagedAppVersion::BundleElements> PackagedAppVersion::bundleElements(
    const std::vector<std::uint8_t>& document) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    if (document.empty() || document.size() > static_cast<std::size_t>(INT32_MAX)) {
        return std::nullopt;
    }
    // Left null on purpose: the subset and resolving handlers, so no DTD is loaded and nothing
    // outside the document is opened.
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onBundleElementStart;
    handler.getEntity = onBundleDocumentEntity;
    handler.entityDecl = onBundleDocumentEntityDeclaration;
    handler.getParameterEntity = onBundleDocumentParameterEntity;
    handler.serror = onBundleDocumentError;

    BundleElementCollector collector;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &collector, nullptr, 0, nullptr);
    if (context == nullptr) {
        return std::nullopt;
    }
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // Attribute values come with references replaced ("&amp;" as "&"); every entity there is
    // one of ours, empty and internal.
    context->replaceEntities = 1;
    context->loadsubset = 0;
    context->validate = 0;
    xmlParseChunk(context, reinterpret_cast<const char*>(document.data()),
                  static_cast<int>(document.size()), 1);
    // A declared subset lands in a document of the parser's own, which it leaves to us.
    if (context->myDoc != nullptr) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    const bool wellFormed = context->wellFormed != 0;
    xmlFreeParserCtxt(context);
    if (!wellFormed) {
        return std::nullopt;
    }
    return BundleElements{std::move(collector.found)};
}

std::string PackagedAppVersion::noteLine(const Reading& reading, std::string_view bundleID,
                                         const std::filesystem::path& package) {
    const std::string name = package.filename().string();
    if (const auto* version = std::get_if<Reading::Version>(&reading.value)) {
        return fmt::format("package {} installs {} {} ({})", name, bundleID,
                           version->snapshot.marketing, version->snapshot.build);
    }
    if (const auto* unknown = std::get_if<Reading::Unknown>(&reading.value)) {
        return fmt::format(
            "package {} gives no version for {}, so it is not checked before it "
            "runs: {}",
            name, bundleID, unknown->reason);
    }
    const auto& other = std::get<Reading::AnotherProduct>(reading.value);
    return fmt::format(
        "package {} installs {}, a separate product from {}, so it is never run "
        "for it",
        name, other.bundleID, bundleID);
}

void PackagedAppVersion::note(const Reading& reading, std::string_view bundleID,
                              const std::filesystem::path& package) {
    Log::engine().notice("{}", noteLine(reading, bundleID, package));
}

}  // namespace quellmark
