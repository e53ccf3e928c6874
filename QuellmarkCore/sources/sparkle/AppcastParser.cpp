#include "QuellmarkCore/sources/sparkle/AppcastParser.hpp"

#include "QuellmarkCore/versions/AppVersion.hpp"
#include "QuellmarkCore/platform/LocalizationMatcher.hpp"
#include "QuellmarkCore/security/ReleasePublicationDate.hpp"
#include "QuellmarkCore/security/SparkleCriticalUpdate.hpp"
#include "QuellmarkCore/sources/AppcastError.hpp"
#include "QuellmarkCore/sources/sparkle/DecimalInteger.hpp"
#include "QuellmarkCore/support/Unicode.hpp"
#include "QuellmarkCore/support/UrlResolver.hpp"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

namespace quellmark {
namespace {

using Localised = std::vector<std::pair<std::optional<std::string>, std::string>>;

constexpr std::string_view kSparklePrefix = "sparkle:";

// Localised release-notes links or descriptions kept per item: far beyond what any feed offers,
// and what bounds the cost of choosing among them in a hostile one.
constexpr std::size_t kMaxLocalisedTexts = 64;

static_assert(std::is_nothrow_move_constructible_v<AppcastItem>,
              "items are moved, not copied, as the list grows");

std::string_view view(const xmlChar* text) {
    return text == nullptr ? std::string_view{}
                           : std::string_view(reinterpret_cast<const char*>(text));
}

// The qualified name as the document wrote it, into `out`.
void qualifiedName(const xmlChar* prefix, const xmlChar* localName, std::string& out) {
    out.clear();
    if (prefix != nullptr) {
        out.append(view(prefix));
        out.push_back(':');
    }
    out.append(view(localName));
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

// The namespace declarations in force: for each prefix the URIs bound to it, innermost last. An
// element's declarations are pushed when it starts and popped when it ends, so each costs the
// same however many are in force (a copy of the scope per element would cost their number).
class Bindings {
  public:
    void declare(std::string_view prefix, std::string_view uri) {
        auto it = bound_.find(prefix);
        if (it == bound_.end()) {
            it = bound_.emplace(std::string(prefix), std::vector<std::string>{}).first;
        }
        it->second.emplace_back(uri);
        declared_.push_back(&it->second);  // map values stay where they are
    }
    std::size_t mark() const noexcept { return declared_.size(); }
    void release(std::size_t mark) {
        while (declared_.size() > mark) {
            declared_.back()->pop_back();
            declared_.pop_back();
        }
    }
    bool bindsSparkle(std::string_view prefix) const {
        const auto it = bound_.find(prefix);
        return it != bound_.end() && !it->second.empty() &&
               it->second.back() == AppcastParser::kSparkleNamespace;
    }

  private:
    std::map<std::string, std::vector<std::string>, std::less<>> bound_;
    std::vector<std::vector<std::string>*> declared_;
};

// The name with a prefix bound to the Sparkle namespace written "sparkle:", into `out`.
void canonical(std::string_view name, const Bindings& bindings, bool attribute, std::string& out) {
    const SplitName parts = split(name);
    if (!(attribute && parts.prefix.empty()) && bindings.bindsSparkle(parts.prefix)) {
        out.assign(kSparklePrefix);
        out.append(parts.local);
    } else {
        out.assign(name);
    }
}

// The elements the reader acts on, by canonical name; every other element is `other`.
enum class Tag {
    other,
    item,
    informationalUpdate,
    criticalUpdate,
    deltas,
    releaseNotesLink,
    description,
    enclosure,
    link,
    title,
    version,
    belowVersion,
    shortVersionString,
    minimumSystemVersion,
    maximumSystemVersion,
    channel,
    hardwareRequirements,
    pubDate,
    tags,
};

Tag classify(std::string_view name) {
    static constexpr std::pair<std::string_view, Tag> kTags[] = {
        {"item", Tag::item},
        {"sparkle:informationalUpdate", Tag::informationalUpdate},
        {"sparkle:criticalUpdate", Tag::criticalUpdate},
        {"sparkle:deltas", Tag::deltas},
        {"sparkle:releaseNotesLink", Tag::releaseNotesLink},
        {"description", Tag::description},
        {"enclosure", Tag::enclosure},
        {"link", Tag::link},
        {"title", Tag::title},
        {"sparkle:version", Tag::version},
        {"sparkle:belowVersion", Tag::belowVersion},
        {"sparkle:shortVersionString", Tag::shortVersionString},
        {"sparkle:minimumSystemVersion", Tag::minimumSystemVersion},
        {"sparkle:maximumSystemVersion", Tag::maximumSystemVersion},
        {"sparkle:channel", Tag::channel},
        {"sparkle:hardwareRequirements", Tag::hardwareRequirements},
        {"pubDate", Tag::pubDate},
        {"sparkle:tags", Tag::tags},
    };
    for (const auto& [text, tag] : kTags) {
        if (text == name) {
            return tag;
        }
    }
    return Tag::other;
}

// An element's attributes under their canonical names; the first of two that read alike wins.
class Attributes {
  public:
    void add(std::string name, std::string value) {
        if (!find(name)) {
            entries_.emplace_back(std::move(name), std::move(value));
        }
    }
    const std::string* find(std::string_view name) const {
        for (const auto& entry : entries_) {
            if (entry.first == name) {
                return &entry.second;
            }
        }
        return nullptr;
    }
    std::optional<std::string> get(std::string_view name) const {
        const std::string* value = find(name);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    bool contains(std::string_view name) const { return find(name) != nullptr; }

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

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

// Addresses in one document resolve against one feed address, parsed once.
class Addresses {
  public:
    explicit Addresses(const std::optional<Url>& feed) {
        if (feed) {
            base_.emplace(*feed);
        }
    }
    std::optional<Url> operator()(std::string_view text) const {
        if (text.empty()) {
            return std::nullopt;
        }
        if (base_) {
            return base_->resolving(text);
        }
        return hasScheme(text) ? UrlResolver::parse(text) : std::nullopt;
    }

  private:
    std::optional<UrlResolver> base_;
};

class Delegate {
  public:
    Delegate(std::vector<std::string> preferredLanguages, const std::optional<Url>& feed)
        : preferredLanguages_(std::move(preferredLanguages)), address_(feed) {}

    std::vector<AppcastItem> items;
    std::optional<Url> link;
    bool sawNothing = true;

    void elementStart(const xmlChar* localName, const xmlChar* prefix, int namespaceCount,
                      const xmlChar** namespaces, int attributeCount, const xmlChar** attributes) {
        marks_.push_back(bindings_.mark());
        for (int i = 0; i < namespaceCount; ++i) {
            bindings_.declare(view(namespaces[2 * i]), view(namespaces[2 * i + 1]));
        }
        qualifiedName(prefix, localName, qualified_);
        canonical(qualified_, bindings_, false, name_);
        const Tag tag = classify(name_);
        path_.push_back(tag);
        sawNothing = false;
        text_.clear();

        if (tag == Tag::item) {
            startItem();
        } else if (tag == Tag::informationalUpdate) {
            if (inItem_ && !inDeltas_) {
                inInformational_ = true;
                if (!informational_) {
                    informational_.emplace();
                }
            }
        } else if (tag == Tag::criticalUpdate) {
            if (inItem_ && !inDeltas_) {
                criticalMarker(read(attributeCount, attributes));
            }
        } else if (tag == Tag::deltas) {
            if (inItem_) {
                inDeltas_ = true;
            }
        } else if (tag == Tag::releaseNotesLink || tag == Tag::description) {
            if (inItem_) {
                elementLang_ = read(attributeCount, attributes).get("xml:lang");
            }
        } else if (tag == Tag::enclosure) {
            if (inItem_ && !inDeltas_) {
                enclosure(read(attributeCount, attributes));
            }
        }
    }

    void characters(std::string_view data) { text_.append(data); }

    void cdata(std::string_view bytes) {
        if (unicode::isValidUtf8(bytes)) {
            text_.append(bytes);
        }
    }

    void elementEnd() {
        if (path_.empty()) {
            return;
        }
        const Tag tag = path_.back();
        const bool parentIsItem = path_.size() >= 2 && path_[path_.size() - 2] == Tag::item;
        const auto value = [this] { return unicode::trimWhitespaceAndNewlines(text_); };

        if (tag == Tag::deltas) {
            inDeltas_ = false;
        } else if (tag == Tag::link) {
            if (!inItem_) {
                if (!link) {
                    link = Url::parse(value());
                }
            } else if (parentIsItem) {
                const std::string text = value();
                itemLink_ = text.empty() ? std::nullopt : address_(text);
            }
        } else if (tag == Tag::title) {
            if (inItem_ && parentIsItem) {
                std::string text = value();
                itemTitle_ = text.empty() ? std::nullopt : std::optional(std::move(text));
            }
        } else if (tag == Tag::informationalUpdate) {
            inInformational_ = false;
        } else if (tag == Tag::version && inInformational_) {
            std::string text = value();
            if (!text.empty() && informational_) {
                informational_->push_back(std::move(text));
            }
        } else if (tag == Tag::belowVersion && inInformational_) {
            const std::string text = value();
            if (!text.empty() && informational_) {
                informational_->push_back("<" + text);
            }
        } else if (inItem_ && tag == Tag::version) {
            version_ = value();
        } else if (inItem_ && tag == Tag::shortVersionString) {
            shortVersion_ = value();
        } else if (inItem_ && tag == Tag::minimumSystemVersion) {
            minSystem_ = comparable(value());
        } else if (inItem_ && tag == Tag::maximumSystemVersion) {
            maxSystem_ = comparable(value());
        } else if (inItem_ && tag == Tag::channel) {
            channel_ = value();
        } else if (inItem_ && tag == Tag::hardwareRequirements) {
            hardware_ = hardwareList(value());
        } else if (inItem_ && tag == Tag::releaseNotesLink) {
            if (noteLinks_.size() < kMaxLocalisedTexts) {
                noteLinks_.emplace_back(elementLang_, value());
            }
        } else if (inItem_ && tag == Tag::description) {
            if (descriptions_.size() < kMaxLocalisedTexts) {
                descriptions_.emplace_back(elementLang_, value());
            }
        } else if (tag == Tag::pubDate) {
            if (inItem_ && parentIsItem) {
                publishedAt_ = ReleasePublicationDate::parse(value());
            }
        } else if (tag == Tag::item) {
            endItem();
        }

        path_.pop_back();
        bindings_.release(marks_.back());
        marks_.pop_back();
    }

  private:
    // The element's attributes, read only for the few elements whose attributes count.
    Attributes read(int count, const xmlChar** attributes) {
        Attributes out;
        std::string written;
        for (int i = 0; i < count; ++i) {
            const xmlChar** a = attributes + 5 * i;
            const auto* begin = reinterpret_cast<const char*>(a[3]);
            const auto* end = reinterpret_cast<const char*>(a[4]);
            qualifiedName(a[1], a[0], written);
            std::string name;
            canonical(written, bindings_, true, name);
            out.add(std::move(name), decodedAttributeValue(std::string_view(
                                         begin, static_cast<std::size_t>(end - begin))));
        }
        return out;
    }

    static std::optional<std::string> comparable(std::string value) {
        return AppVersion::isComparable(value) ? std::optional<std::string>(std::move(value))
                                               : std::nullopt;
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

    void clearItem() {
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

    void startItem() {
        inItem_ = true;
        clearItem();
    }

    void criticalMarker(const Attributes& attributes) {
        // A marker counts only under a real binding of its prefix and directly in the item (or
        // in the item's tags): an undeclared "sparkle:" must not make an update critical.
        if (!bindings_.bindsSparkle(split(qualified_).prefix)) {
            return;
        }
        const std::size_t n = path_.size();  // the marker itself is path_[n - 1]
        const bool placed = (n >= 2 && path_[n - 2] == Tag::item) ||
                            (n >= 3 && path_[n - 2] == Tag::tags && path_[n - 3] == Tag::item);
        if (!placed) {
            return;
        }
        ++criticalCount_;
        if (criticalCount_ > 1) {
            // Two markers contradict each other: the item is not critical.
            critical_.reset();
            return;
        }
        if (const auto before = attributes.get("sparkle:version")) {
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
            attributeVersion_ = attributes.get("sparkle:version");
        }
        if (!attributeShortVersion_) {
            attributeShortVersion_ = attributes.get("sparkle:shortVersionString");
        }
        AppcastEnclosure& enclosure = enclosures_.emplace_back();
        if (const std::string* url = attributes.find("url")) {
            enclosure.downloadURL = address_(*url);
        }
        enclosure.edSignature = attributes.get("sparkle:edSignature");
        if (const std::string* length = attributes.find("length")) {
            enclosure.fileSizeBytes = sparkle_detail::decimalInteger(*length);
        }
        enclosure.architecture = lowercased(attributes.get("sparkle:architecture"));
        enclosure.operatingSystem = lowercased(attributes.get("sparkle:os"));
    }

    // The index of the text chosen for the preferred languages; nullopt when there is none.
    std::optional<std::size_t> chooseLocalised(const Localised& texts) const {
        if (texts.empty()) {
            return std::nullopt;
        }
        if (texts.size() == 1) {
            return 0;
        }
        std::vector<std::string> tags;
        tags.reserve(texts.size());
        for (const auto& [language, text] : texts) {
            tags.push_back(language && !language->empty() ? *language : "en");
        }
        // Items of one feed usually offer the same languages in the same order: the choice for
        // the previous item's list answers the next without matching again.
        if (tags == lastLocalisedTags_) {
            return lastLocalisedChoice_;
        }
        std::size_t choice = 0;
        const auto best = localization::preferredLocalizations(tags, preferredLanguages_);
        if (!best.empty()) {
            for (std::size_t i = 0; i < tags.size(); ++i) {
                if (tags[i] == best.front()) {
                    choice = i;
                    break;
                }
            }
        }
        lastLocalisedTags_ = std::move(tags);
        lastLocalisedChoice_ = choice;
        return choice;
    }
    mutable std::vector<std::string> lastLocalisedTags_;  // of two or more texts
    mutable std::size_t lastLocalisedChoice_ = 0;

    // The item is built where it stays, its parts moved in; what the item read is cleared.
    void endItem() {
        inItem_ = false;
        AppcastItem& item = items.emplace_back();
        item.version = !version_.empty() ? std::move(version_)
                                         : std::move(attributeVersion_).value_or(std::string{});
        item.shortVersionString =
            shortVersion_ ? std::move(shortVersion_) : std::move(attributeShortVersion_);
        item.enclosures = std::move(enclosures_);
        item.minSystemVersion = std::move(minSystem_);
        item.maxSystemVersion = std::move(maxSystem_);
        item.channel = std::move(channel_);
        if (const auto note = chooseLocalised(noteLinks_)) {
            item.releaseNotesURL = address_(noteLinks_[*note].second);
        }
        if (const auto description = chooseLocalised(descriptions_)) {
            item.descriptionHTML = std::move(descriptions_[*description].second);
        }
        item.criticalUpdate = std::move(critical_);
        item.publishedAt = publishedAt_;
        item.hardwareRequirements = std::move(hardware_);
        item.title = std::move(itemTitle_);
        item.link = std::move(itemLink_);
        item.informationalUpdateVersions = std::move(informational_);
        clearItem();
    }

    const std::vector<std::string> preferredLanguages_;
    const Addresses address_;

    bool inItem_ = false;
    bool inDeltas_ = false;
    std::string text_;
    std::string qualified_;  // the name of the element or attribute at hand, as written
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
    Bindings bindings_;
    std::vector<std::size_t> marks_;  // per open element, the bindings in force before it
    std::string name_;       // the canonical name of the element at hand
    std::vector<Tag> path_;  // the open elements, outermost first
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
    // libxml2 reports the declarations apart from the attributes; our scopes take them as the
    // document wrote them.
    delegateOf(context).elementStart(localName, prefix, namespaceCount, namespaces,
                                     attributeCount, attributes);
}

void onEndElement(void* context, const xmlChar* /*localName*/, const xmlChar* /*prefix*/,
                  const xmlChar* /*uri*/) {
    // Elements end in the order they started: the name is the one recorded at the start.
    delegateOf(context).elementEnd();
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
    // libxml2 builds a document of its own for a declaration it fails to read, and the context
    // does not free it.
    if (context->myDoc != nullptr) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
    }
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
    return Addresses(base)(text);
}

}  // namespace quellmark
