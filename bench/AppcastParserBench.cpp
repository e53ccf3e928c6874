// Parsing a large appcast of the usual shape, against libxml2 merely reading the same bytes with
// empty SAX callbacks: the difference is what our own namespace scopes and records cost.

#include "QuellmarkCore/sources/sparkle/AppcastParser.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int kItems = 400;

std::string largeAppcast() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
        "sparkle\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n<channel>\n"
        "<title>Example Editor</title><link>https://editor.example/</link>\n"
        "<description>Most recent changes with links to updates.</description>\n";
    for (int i = kItems; i > 0; --i) {
        xml += fmt::format(
            "<item>\n"
            "  <title>Version 3.{0}</title>\n"
            "  <pubDate>Tue, 14 May 2024 09:30:00 +0000</pubDate>\n"
            "  <sparkle:version>{0}00</sparkle:version>\n"
            "  <sparkle:shortVersionString>3.{0}</sparkle:shortVersionString>\n"
            "  <sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>\n"
            "  <sparkle:releaseNotesLink>notes/3.{0}.html</sparkle:releaseNotesLink>\n"
            "  <sparkle:releaseNotesLink xml:lang=\"de\">notes/de/3.{0}.html"
            "</sparkle:releaseNotesLink>\n"
            "  <description><![CDATA[<h2>Changes</h2><ul><li>Faster saving of large "
            "documents</li><li>Fixed a crash when printing</li><li>Improved &quot;Export"
            "&quot;</li></ul>]]></description>\n"
            "  <enclosure url=\"https://cdn.editor.example/Editor-3.{0}.zip?src=feed&amp;v={0}\" "
            "length=\"41000123\" type=\"application/octet-stream\" "
            "sparkle:edSignature=\"n8Gm4Tnk7sQbK1Fz3jvR0pQx2uYwLdE9aHcVtB6oMi5ZyXeWg1sRf7kJ"
            "Pq3NhU0lTbAoCmDv8GxIyEzK2w==\"/>\n"
            "  <sparkle:deltas>\n"
            "    <enclosure url=\"https://cdn.editor.example/{0}-from-{1}.delta\" "
            "sparkle:deltaFrom=\"{1}00\" length=\"1200345\" type=\"application/octet-stream\" "
            "sparkle:edSignature=\"ZGVsdGE=\"/>\n"
            "  </sparkle:deltas>\n"
            "</item>\n",
            i, i - 1);
    }
    xml += "</channel>\n</rss>\n";
    return xml;
}

const std::string& appcast() {
    static const std::string xml = largeAppcast();
    return xml;
}

// libxml2 reading the bytes with empty SAX callbacks: the floor.
int saxOnly(const std::string& xml) {
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.initialized = XML_SAX2_MAGIC;
    return xmlSAXUserParseMemory(&handler, nullptr, xml.data(), static_cast<int>(xml.size()));
}

// Processor seconds per call of `work`, the best of several rounds (processor time, so that a
// busy machine does not tilt the ratio).
template <class Work>
double secondsPerCall(Work&& work) {
    constexpr int kRounds = 5;
    constexpr int kCalls = 20;
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const std::clock_t start = std::clock();
        for (int call = 0; call < kCalls; ++call) {
            work();
        }
        const double spent = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        best = std::min(best, spent / kCalls);
    }
    return best;
}

void BM_AppcastParser(benchmark::State& state) {
    const std::string& xml = appcast();
    const auto feed = quellmark::Url::parse("https://editor.example/appcast.xml");
    const std::vector<std::string> languages{"de-DE", "en"};
    const auto parse = [&] {
        auto parsed = quellmark::AppcastParser::parseFeed(xml, feed, languages);
        benchmark::DoNotOptimize(parsed);
    };
    for (auto _ : state) {
        parse();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
    // The floor measured beside it: the goal is at least 0.5 (at most twice the floor's time).
    state.counters["floorRatio"] =
        secondsPerCall([&] { benchmark::DoNotOptimize(saxOnly(xml)); }) / secondsPerCall(parse);
}
BENCHMARK(BM_AppcastParser)->Unit(benchmark::kMillisecond);

void BM_Libxml2SaxOnly(benchmark::State& state) {
    const std::string& xml = appcast();
    for (auto _ : state) {
        benchmark::DoNotOptimize(saxOnly(xml));
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_Libxml2SaxOnly)->Unit(benchmark::kMillisecond);

}  // namespace
