#include "QuellmarkCore/sources/sparkle/AppcastParser.hpp"

#include "QuellmarkCore/models/AppVersion.hpp"
#include "QuellmarkCore/platform/LocalizationMatcher.hpp"
#include "QuellmarkCore/security/ReleasePublicationDate.hpp"
#include "QuellmarkCore/security/SparkleCriticalUpdate.hpp"
#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/sparkle/DecimalInteger.hpp"
#include "QuellmarkCore/support/Unicode.hpp"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <map>
#include <memory>
#include <utility>

namespace quellmark {
namespace {

using Scope = std::map<std::string, std::string, std::less<>>;
// Most elements declare nothing: they share their parent's scope instead of copying it.
using SharedScope = std::shared_ptr<const Scope>;
using Attributes = std::map<std::string, std::string, std::less<>>;
using Localised = std::vector<std::pair<std::optional<std::string>, std::string>>;

constexpr std::string_view kSparklePrefix = "sparkle:";

std::string_view view(const xmlChar* text) {
    return text == nullptr ? std::string_view{}
                           : std::string_view(reinterpret_cast<const char*>(text));
}

// The qualified name as the document wrote it.
std::string qualifiedName(const xmlChar* prefix, const xmlChar* localName) {
    std::string name;
    if (prefix != nullptr) {
        name.append(view(prefix));
        name.push_back(':');
    }
    name.append(view(localName));
    return name;
}

struct SplitName {
    std::string_view prefix;
    std::string_view local;
};

// At the first colon; a leading colon gives an empty prefix.
SplitName split(std::string_view name) {
    const auto colon = name.find(':');
    if (colon == std::string_view::npos) {
        return {{}, name};
    }
    return {name.substr(0, colon), name.substr(colon + 1)};
}

bool bindsSparkle(const Scope& scope, std::string_view prefix) {
    const auto it = scope.find(prefix);
    return it != scope.end() && it->second == AppcastParser::kSparkleNamespace;
}

std::string canonical(std::string_view name, const Scope& scope, bool attribute) {
    const SplitName parts = split(name);
    if (attribute && parts.prefix.empty()) {
        return std::string(name);
    }
    if (bindsSparkle(scope, parts.prefix)) {
        return std::string(kSparklePrefix) + std::string(parts.local);
    }
    return std::string(name);
}

std::optional<std::string> attribute(const Attributes& attributes, std::string_view name) {
    const auto it = attributes.find(name);
    return it == attributes.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> lowercased(const std::optional<std::string>& text) {
    return text ? std::optional<std::string>(unicode::lowercased(*text)) : std::nullopt;
}

// libxml2 hands attribute values with "&" written as "&#38;" when it substitutes no entities
// (its own tree builder decodes them the same way); every other reference is already decoded.
std::string decodedAttributeValue(std::string_view raw) {
    constexpr std::string_view kAmpersand = "&#38;";
    std::string out;
    out.reserve(raw.size());
    std::size_t from = 0;
    while (true) {
        const auto at = raw.find(kAmpersand, from);
        if (at == std::string_view::npos) {
            break;
        }
        out.append(raw.substr(from, at - from));
        out.push_back('&');
        from = at + kAmpersand.size();
    }
    out.append(raw.substr(from));
    return out;
}

class Delegate {
  public:
    Delegate(std::vector<std::string> preferredLanguages, std::optional<Url> feed)
        : preferredLanguages_(std::move(preferredLanguages)), feed_(std::move(feed)) {}

    std::vector<AppcastItem> items;
    std::optional<Url> link;
    bool sawNothing = true;

    void elementStart(const std::string& qualified, SharedScope scope,
                      const std::vector<std::pair<std::string, std::string>>& rawAttributes) {
        Attributes attributes;
        for (const auto& [name, value] : rawAttributes) {
            attributes.emplace(canonical(name, *scope, true), value);
        }
        const std::string name = canonical(qualified, *scope, false);
        path_.push_back(name);
        namespaces_.push_back(std::move(scope));
        sawNothing = false;
        text_.clear();

        if (name == "item") {
            startItem();
        } else if (name == "sparkle:informationalUpdate") {
            if (inItem_ && !inDeltas_) {
                inInformational_ = true;
                if (!informational_) {
                    informational_.emplace();
                }
            }
        } else if (name == "sparkle:criticalUpdate") {
            if (inItem_ && !inDeltas_) {
                criticalMarker(qualified, attributes);
            }
        } else if (name == "sparkle:deltas") {
            if (inItem_) {
                inDeltas_ = true;
            }
        } else if (name == "sparkle:releaseNotesLink" || name == "description") {
            if (inItem_) {
                elementLang_ = attribute(attributes, "xml:lang");
            }
        } else if (name == "enclosure") {
            if (inItem_ && !inDeltas_) {
                enclosure(attributes);
            }
        }
    }

    void characters(std::string_view data) { text_.append(data); }

    void cdata(std::string_view bytes) {
        if (unicode::isValidUtf8(bytes)) {
            text_.append(bytes);
        }
    }

    void elementEnd(const std::string& qualified) {
        const std::string name = canonical(qualified, innermostScope(), false);
        const std::string value = unicode::trimWhitespaceAndNewlines(text_);
        const std::string* parent = path_.size() >= 2 ? &path_[path_.size() - 2] : nullptr;
        const bool parentIsItem = parent != nullptr && *parent == "item";

        if (name == "sparkle:deltas") {
            inDeltas_ = false;
        } else if (name == "link") {
            if (!inItem_) {
                if (!link) {
                    link = Url::parse(value);
                }
            } else if (parentIsItem) {
                itemLink_ = value.empty() ? std::nullopt : AppcastParser::address(value, feed_);
            }
        } else if (name == "title") {
            if (inItem_ && parentIsItem) {
                itemTitle_ = value.empty() ? std::nullopt : std::optional<std::string>(value);
            }
        } else if (name == "sparkle:informationalUpdate") {
            inInformational_ = false;
        } else if (name == "sparkle:version" && inInformational_) {
            if (!value.empty() && informational_) {
                informational_->push_back(value);
            }
        } else if (name == "sparkle:belowVersion" && inInformational_) {
            if (!value.empty() && informational_) {
                informational_->push_back("<" + value);
            }
        } else if (inItem_ && name == "sparkle:version") {
            version_ = value;
        } else if (inItem_ && name == "sparkle:shortVersionString") {
            shortVersion_ = value;
        } else if (inItem_ && name == "sparkle:minimumSystemVersion") {
            minSystem_ = comparable(value);
        } else if (inItem_ && name == "sparkle:maximumSystemVersion") {
            maxSystem_ = comparable(value);
        } else if (inItem_ && name == "sparkle:channel") {
            channel_ = value;
        } else if (inItem_ && name == "sparkle:hardwareRequirements") {
            hardware_ = hardwareList(value);
        } else if (inItem_ && name == "sparkle:releaseNotesLink") {
            noteLinks_.emplace_back(elementLang_, value);
        } else if (inItem_ && name == "description") {
            descriptions_.emplace_back(elementLang_, value);
        } else if (name == "pubDate") {
            if (inItem_ && parentIsItem) {
                publishedAt_ = ReleasePublicationDate::parse(value);
            }
        } else if (name == "item") {
            endItem();
        }

        if (!namespaces_.empty()) {
            namespaces_.pop_back();
        }
        if (!path_.empty()) {
            path_.pop_back();
        }
    }

    const Scope& innermostScope() const { return *innermostSharedScope(); }

    SharedScope innermostSharedScope() const {
        static const SharedScope empty = std::make_shared<const Scope>();
        return namespaces_.empty() ? empty : namespaces_.back();
    }

  private:
    static std::optional<std::string> comparable(const std::string& value) {
        return AppVersion::isComparable(value) ? std::optional<std::string>(value) : std::nullopt;
    }

    static std::optional<std::vector<std::string>> hardwareList(std::string_view value) {
        std::vector<std::string> pieces;
        std::size_t from = 0;
        while (from <= value.size()) {
            const auto comma = value.find(',', from);
            const auto end = comma == std::string_view::npos ? value.size() : comma;
            std::string piece = unicode::lowercased(
                unicode::trimWhitespaceAndNewlines(value.substr(from, end - from)));
            if (!piece.empty()) {
                pieces.push_back(std::move(piece));
            }
            if (comma == std::string_view::npos) {
                break;
            }
            from = comma + 1;
        }
        return pieces.empty() ? std::nullopt : std::optional(std::move(pieces));
    }

    void startItem() {
        inItem_ = true;
        inDeltas_ = false;
        inInformational_ = false;
        version_.clear();
        shortVersion_.reset();
        attributeVersion_.reset();
        attributeShortVersion_.reset();
        minSystem_.reset();
        maxSystem_.reset();
        channel_.reset();
        hardware_.reset();
        critical_.reset();
        publishedAt_.reset();
        itemTitle_.reset();
        itemLink_.reset();
        informational_.reset();
        enclosures_.clear();
        noteLinks_.clear();
        descriptions_.clear();
        criticalCount_ = 0;
    }

    void criticalMarker(const std::string& qualified, const Attributes& attributes) {
        // A marker counts only under a real binding of its prefix and directly in the item (or
        // in the item's tags): an undeclared "sparkle:" must not make an update critical.
        if (!bindsSparkle(innermostScope(), split(qualified).prefix)) {
            return;
        }
        const std::size_t n = path_.size();  // the marker itself is path_[n - 1]
        const bool placed = (n >= 2 && path_[n - 2] == "item") ||
                            (n >= 3 && path_[n - 2] == "sparkle:tags" && path_[n - 3] == "item");
        if (!placed) {
            return;
        }
        ++criticalCount_;
        if (criticalCount_ > 1) {
            // Two markers contradict each other: the item is not critical.
            critical_.reset();
            return;
        }
        if (const auto before = attribute(attributes, "sparkle:version")) {
            critical_ = SparkleCriticalUpdate::validVersion(*before)
                            ? std::optional(SparkleCriticalUpdate{*before})
                            : std::nullopt;
        } else if (attributes.contains("version")) {
            // A plain "version" is no Sparkle attribute; do not guess what it meant.
        } else {
            critical_ = SparkleCriticalUpdate{};
        }
    }

    void enclosure(const Attributes& attributes) {
        if (!attributeVersion_) {
            attributeVersion_ = attribute(attributes, "sparkle:version");
        }
        if (!attributeShortVersion_) {
            attributeShortVersion_ = attribute(attributes, "sparkle:shortVersionString");
        }
        AppcastEnclosure enclosure;
        if (const auto url = attribute(attributes, "url")) {
            enclosure.downloadURL = AppcastParser::address(*url, feed_);
        }
        enclosure.edSignature = attribute(attributes, "sparkle:edSignature");
        if (const auto length = attribute(attributes, "length")) {
            enclosure.fileSizeBytes = sparkle_detail::decimalInteger(*length);
        }
        enclosure.architecture = lowercased(attribute(attributes, "sparkle:architecture"));
        enclosure.operatingSystem = lowercased(attribute(attributes, "sparkle:os"));
        enclosures_.push_back(std::move(enclosure));
    }

    std::optional<std::string> chooseLocalised(const Localised& texts) const {
        if (texts.empty()) {
            return std::nullopt;
        }
        if (texts.size() == 1) {
            return texts.front().second;
        }
        std::vector<std::string> tags;
        tags.reserve(texts.size());
        for (const auto& [language, text] : texts) {
            tags.push_back(language && !language->empty() ? *language : "en");
        }
        const auto best = localization::preferredLocalizations(tags, preferredLanguages_);
        if (!best.empty()) {
            for (std::size_t i = 0; i < tags.size(); ++i) {
                if (tags[i] == best.front()) {
                    return texts[i].second;
                }
            }
        }
        return texts.front().second;
    }

    void endItem() {
        inItem_ = false;
        AppcastItem item;
        item.version = !version_.empty() ? version_ : attributeVersion_.value_or(std::string{});
        item.shortVersionString = shortVersion_ ? shortVersion_ : attributeShortVersion_;
        item.enclosures = enclosures_;
        item.minSystemVersion = minSystem_;
        item.maxSystemVersion = maxSystem_;
        item.channel = channel_;
        if (const auto note = chooseLocalised(noteLinks_)) {
            item.releaseNotesURL = AppcastParser::address(*note, feed_);
        }
        item.descriptionHTML = chooseLocalised(descriptions_);
        item.criticalUpdate = critical_;
        item.publishedAt = publishedAt_;
        item.hardwareRequirements = hardware_;
        item.title = itemTitle_;
        item.link = itemLink_;
        item.informationalUpdateVersions = informational_;
        items.push_back(std::move(item));
    }

    const std::vector<std::string> preferredLanguages_;
    const std::optional<Url> feed_;

    bool inItem_ = false;
    bool inDeltas_ = false;
    std::string text_;
    std::string version_;
    std::optional<std::string> shortVersion_;
    std::optional<std::string> attributeVersion_;
    std::optional<std::string> attributeShortVersion_;
    std::optional<std::string> minSystem_;
    std::optional<std::string> maxSystem_;
    std::optional<std::string> channel_;
    std::optional<std::vector<std::string>> hardware_;
    std::vector<AppcastEnclosure> enclosures_;
    std::optional<std::string> elementLang_;
    Localised noteLinks_;
    Localised descriptions_;
    std::optional<SparkleCriticalUpdate> critical_;
    std::optional<Date> publishedAt_;
    std::optional<std::string> itemTitle_;
    std::optional<Url> itemLink_;
    std::optional<std::vector<std::string>> informational_;
    bool inInformational_ = false;
    int criticalCount_ = 0;
    std::vector<SharedScope> namespaces_;
    std::vector<std::string> path_;
};

// ---- libxml2 callbacks. The user data is the Delegate, never the parser context: with the
// context as user data libxml2 falls back to entities it records on its own "for compatibility",
// and would expand the document's declarations after all. ----

Delegate& delegateOf(void* userData) {
    return *static_cast<Delegate*>(userData);
}

void onStartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                    const xmlChar* /*uri*/, int namespaceCount, const xmlChar** namespaces,
                    int attributeCount, int /*defaultedCount*/, const xmlChar** attributes) {
    Delegate& delegate = delegateOf(context);
    // libxml2 reports the declarations apart from the attributes; our scopes take them as the
    // document wrote them.
    SharedScope scope = delegate.innermostSharedScope();
    if (namespaceCount > 0) {
        auto copy = std::make_shared<Scope>(*scope);
        for (int i = 0; i < namespaceCount; ++i) {
            (*copy)[std::string(view(namespaces[2 * i]))] =
                std::string(view(namespaces[2 * i + 1]));
        }
        scope = std::move(copy);
    }
    std::vector<std::pair<std::string, std::string>> raw;
    raw.reserve(static_cast<std::size_t>(attributeCount));
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** a = attributes + 5 * i;
        const auto* begin = reinterpret_cast<const char*>(a[3]);
        const auto* end = reinterpret_cast<const char*>(a[4]);
        raw.emplace_back(
            qualifiedName(a[1], a[0]),
            decodedAttributeValue(std::string_view(begin, static_cast<std::size_t>(end - begin))));
    }
    delegate.elementStart(qualifiedName(prefix, localName), std::move(scope), raw);
}

void onEndElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                  const xmlChar* /*uri*/) {
    delegateOf(context).elementEnd(qualifiedName(prefix, localName));
}

void onCharacters(void* context, const xmlChar* chars, int length) {
    delegateOf(context).characters(
        std::string_view(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(length)));
}

void onCdata(void* context, const xmlChar* bytes, int length) {
    delegateOf(context).cdata(
        std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
}

// Only the five predefined entities exist: the document's own declarations are never recorded,
// so a reference to one is undeclared and ends the parse instead of expanding.
xmlEntityPtr onGetEntity(void* /*context*/, const xmlChar* name) {
    return xmlGetPredefinedEntity(name);
}

xmlEntityPtr onGetParameterEntity(void* /*context*/, const xmlChar* /*name*/) {
    return nullptr;
}

void onStructuredError(void* /*userData*/, xmlErrorPtr /*error*/) {
    // Failures are read from the context's well-formedness flag; nothing is printed.
}

xmlSAXHandler makeHandler() {
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStartElement;
    handler.endElementNs = onEndElement;
    handler.characters = onCharacters;
    handler.ignorableWhitespace = onCharacters;
    handler.cdataBlock = onCdata;
    handler.getEntity = onGetEntity;
    handler.getParameterEntity = onGetParameterEntity;
    handler.serror = onStructuredError;
    // Left null on purpose: internalSubset, externalSubset, entityDecl, resolveEntity (no DTD is
    // loaded and no declared entity is kept).
    return handler;
}

struct ParseResult {
    std::vector<AppcastItem> items;
    std::optional<Url> link;
};

ParseResult run(std::string_view bytes, const std::optional<Url>& feed,
                const std::vector<std::string>& preferredLanguages) {
    if (bytes.empty()) {
        throw AppcastError::malformed("empty document");
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        throw AppcastError::malformed("document too large");
    }
    Delegate delegate(preferredLanguages, feed);
    xmlSAXHandler handler = makeHandler();

    xmlParserCtxtPtr context =
        xmlCreateMemoryParserCtxt(bytes.data(), static_cast<int>(bytes.size()));
    if (context == nullptr) {
        throw AppcastError::malformed("no parser context");
    }
    // The context owns its handler and frees it; give it a copy of ours.
    auto* owned = static_cast<xmlSAXHandler*>(xmlMalloc(sizeof(xmlSAXHandler)));
    if (owned == nullptr) {
        xmlFreeParserCtxt(context);
        throw std::bad_alloc();
    }
    *owned = handler;
    xmlFree(context->sax);
    context->sax = owned;
    context->userData = &delegate;
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    context->replaceEntities = 0;
    context->loadsubset = 0;
    context->validate = 0;

    xmlParseDocument(context);
    const bool wellFormed = context->wellFormed != 0;
    std::string message;
    if (!wellFormed) {
        if (const xmlError* error = xmlCtxtGetLastError(context); error && error->message) {
            message = unicode::trimWhitespaceAndNewlines(error->message);
        }
    }
    xmlFreeParserCtxt(context);

    if (!wellFormed) {
        throw AppcastError::malformed(message);
    }
    if (delegate.sawNothing) {
        throw AppcastError::malformed("no element");
    }
    return {std::move(delegate.items), std::move(delegate.link)};
}

bool hasScheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(letter || (i > 0 && other))) {
            return false;
        }
    }
    return true;
}

}  // namespace

AppcastFeed AppcastParser::parseFeed(std::string_view bytes, const std::optional<Url>& feed,
                                     const std::vector<std::string>& preferredLanguages) {
    ParseResult result = run(bytes, feed, preferredLanguages);
    AppcastFeed out;
    out.link = std::move(result.link);
    out.items = std::move(result.items);
    return out;
}

std::vector<AppcastItem> AppcastParser::parse(std::string_view bytes,
                                              const std::vector<std::string>& preferredLanguages) {
    return run(bytes, std::nullopt, preferredLanguages).items;
}

std::optional<Url> AppcastParser::address(std::string_view text, const std::optional<Url>& base) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (hasScheme(text)) {
        return Url::parse(text);
    }
    if (!base) {
        return std::nullopt;
    }
    return base->resolving(text);
}

}  // namespace quellmark
