// The check rules that open a fetched answer of a given form: a gzip body and an AUS XML answer.

#include "QuellmarkCore/models/GeckoBuildID.hpp"
#include "QuellmarkCore/sources/curated/CuratedFeedError.hpp"
#include "QuellmarkCore/sources/curated/CuratedRule.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <zlib.h>

#include <climits>
#include <map>
#include <new>

namespace quellmark {

namespace {

// zlib's input count is 32 bits wide; a longer input is refused rather than cut short.
constexpr std::uint64_t kMaxGzipInputBytes = std::uint64_t{UINT_MAX};

// Gzip framing only, with the largest window: 15 + 16.
constexpr int kGzipWindowBits = 31;

class GzipStream {
  public:
    GzipStream() {
        if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) {
            throw CuratedFeedError::badRule("zlib could not start a gzip stream");
        }
    }
    ~GzipStream() { inflateEnd(&stream_); }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

  private:
    z_stream stream_{};
};

// ---- The AUS answer: the attributes of the first `update` directly under an `updates` root.
// The user data of the callbacks is the reader, never the parser context (which would let
// libxml2 fall back to entities the document declares). ----

std::string_view ausView(const xmlChar* text) {
    return text == nullptr ? std::string_view{}
                           : std::string_view(reinterpret_cast<const char*>(text));
}

std::string ausQualifiedName(const xmlChar* prefix, const xmlChar* localName) {
    std::string name;
    if (prefix != nullptr) {
        name.append(ausView(prefix));
        name.push_back(':');
    }
    name.append(ausView(localName));
    return name;
}

// libxml2 hands attribute values with "&" written as "&#38;" when it substitutes no entities;
// every other reference is already decoded.
std::string ausAttributeValue(std::string_view raw) {
    constexpr std::string_view kAmpersand = "&#38;";
    std::string out;
    std::size_t from = 0;
    while (true) {
        const auto at = raw.find(kAmpersand, from);
        out.append(raw.substr(from, at == std::string_view::npos ? raw.npos : at - from));
        if (at == std::string_view::npos) {
            return out;
        }
        out.push_back('&');
        from = at + kAmpersand.size();
    }
}

struct FirstUpdateReader {
    xmlParserCtxtPtr parser = nullptr;
    bool rootIsUpdates = false;
    std::optional<std::map<std::string, std::string>> attributes;
    std::int64_t depth = 0;
    bool stopped = false;

    void elementStart(const xmlChar* localName, const xmlChar* prefix, int attributeCount,
                      const xmlChar** attributeValues) {
        ++depth;
        const std::string name = ausQualifiedName(prefix, localName);
        if (depth == 1) {
            rootIsUpdates = name == "updates";
            if (!rootIsUpdates) {
                stop();
            }
        } else if (depth == 2 && name == "update") {
            std::map<std::string, std::string> read;
            for (int i = 0; i < attributeCount; ++i) {
                const xmlChar** a = attributeValues + 5 * i;
                const auto* begin = reinterpret_cast<const char*>(a[3]);
                const auto* end = reinterpret_cast<const char*>(a[4]);
                read.emplace(ausQualifiedName(a[1], a[0]),
                             ausAttributeValue(
                                 std::string_view(begin, static_cast<std::size_t>(end - begin))));
            }
            attributes = std::move(read);
            stop();
        }
    }

    void elementEnd() { --depth; }

  private:
    void stop() {
        stopped = true;
        xmlStopParser(parser);
    }
};

FirstUpdateReader& ausReaderOf(void* userData) {
    return *static_cast<FirstUpdateReader*>(userData);
}

void onAusElementStart(void* context, const xmlChar* localName, const xmlChar* prefix,
                       const xmlChar* /*uri*/, int /*namespaceCount*/,
                       const xmlChar** /*namespaces*/, int attributeCount, int /*defaultedCount*/,
                       const xmlChar** attributes) {
    ausReaderOf(context).elementStart(localName, prefix, attributeCount, attributes);
}

void onAusElementEnd(void* context, const xmlChar* /*localName*/, const xmlChar* /*prefix*/,
                     const xmlChar* /*uri*/) {
    ausReaderOf(context).elementEnd();
}

// Only the five predefined entities exist; a reference to a declared one ends the parse.
xmlEntityPtr onAusGetEntity(void* /*context*/, const xmlChar* name) {
    return xmlGetPredefinedEntity(name);
}

xmlEntityPtr onAusGetParameterEntity(void* /*context*/, const xmlChar* /*name*/) {
    return nullptr;
}

void onAusStructuredError(void* /*userData*/, xmlErrorPtr /*error*/) {
    // Failures are read from the context's well-formedness flag; nothing is printed.
}

xmlSAXHandler ausHandler() {
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onAusElementStart;
    handler.endElementNs = onAusElementEnd;
    handler.getEntity = onAusGetEntity;
    handler.getParameterEntity = onAusGetParameterEntity;
    handler.serror = onAusStructuredError;
    // Left null on purpose: no DTD is loaded and no declared entity is kept.
    return handler;
}

std::optional<std::string> trimmedAttribute(const std::map<std::string, std::string>& attributes,
                                            const std::string& name) {
    const auto it = attributes.find(name);
    if (it == attributes.end()) {
        return std::nullopt;
    }
    return unicode::trimWhitespaceAndNewlines(it->second);
}

}  // namespace

std::string CuratedRule::inflatedGzip(std::string_view data, std::int64_t limit) {
    if (data.size() > kMaxGzipInputBytes) {
        throw CuratedFeedError::badRule("the gzip body is too long to inflate");
    }
    GzipStream stream;
    stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream->avail_in = static_cast<uInt>(data.size());
    std::string output;
    std::string step(kInflateStepBytes, '\0');
    while (true) {
        stream->next_out = reinterpret_cast<Bytef*>(step.data());
        stream->avail_out = static_cast<uInt>(step.size());
        const int status = inflate(stream.get(), Z_NO_FLUSH);
        output.append(step.data(), step.size() - stream->avail_out);
        if (static_cast<std::int64_t>(output.size()) > limit) {
            throw CuratedFeedError::badRule("the gzip body inflates beyond its limit");
        }
        if (status == Z_STREAM_END) {
            return output;
        }
        if (status != Z_OK) {
            throw CuratedFeedError::badRule("the gzip body is damaged or cut short");
        }
    }
}

std::optional<CuratedRule::AUSUpdate> CuratedRule::ausUpdate(std::string_view data) {
    if (data.empty() || data.size() > static_cast<std::size_t>(INT_MAX)) {
        throw CuratedFeedError::badRule("the update answer is no XML document");
    }
    FirstUpdateReader reader;
    xmlParserCtxtPtr context =
        xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size()));
    if (context == nullptr) {
        throw CuratedFeedError::badRule("no parser for the update answer");
    }
    // The context owns its handler and frees it; give it a copy of ours.
    auto* owned = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
    if (owned == nullptr) {
        xmlFreeParserCtxt(context);
        throw std::bad_alloc();
    }
    *owned = ausHandler();
    xmlFree(context->sax);
    context->sax = owned;
    context->userData = &reader;
    reader.parser = context;
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    context->replaceEntities = 0;
    context->loadsubset = 0;
    context->validate = 0;

    xmlParseDocument(context);
    if (context->myDoc != nullptr) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
    const bool ranToEnd = context->wellFormed != 0 && !reader.stopped;
    xmlFreeParserCtxt(context);

    if (!reader.attributes) {
        if (ranToEnd && reader.rootIsUpdates) {
            return std::nullopt;  // the service offers no update
        }
        throw CuratedFeedError::badRule("the answer is no AUS update list");
    }
    AUSUpdate update;
    auto appVersion = trimmedAttribute(*reader.attributes, "appVersion");
    if (!appVersion || appVersion->empty()) {
        throw CuratedFeedError::badRule("the update names no appVersion");
    }
    update.appVersion = std::move(*appVersion);
    if (auto buildID = trimmedAttribute(*reader.attributes, "buildID");
        buildID && GeckoBuildID::hasShape(*buildID)) {
        update.buildID = std::move(buildID);
    }
    if (auto display = trimmedAttribute(*reader.attributes, "displayVersion");
        display && !display->empty()) {
        update.displayVersion = std::move(display);
    }
    return update;
}

}  // namespace quellmark
