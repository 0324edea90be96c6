// The legacy XML parser against libexpat on the same documents in the same run (counter
// "vs_expat": our time per parse over expat's). Both build a tree: ours the document's nodes from
// UTF-16 text, expat a plain tree of element names, attributes and text from the UTF-8 bytes.
#include "legacy/xml/XMLText.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// A catalogue: many small elements with attributes and short text, some with entities.
std::string catalogue()
{
    std::string text = "<?xml version=\"1.0\"?><catalogue>";
    for (int i = 0; i < 5000; ++i) {
        text += "<item id=\"" + std::to_string(i) + "\" kind=\"salt\" mass=\"" + std::to_string(i * 0.25) + "\">";
        text += "<name>Sodium &amp; chloride " + std::to_string(i) + "</name><note/></item>\n";
    }
    return text + "</catalogue>";
}

// Prose: few elements holding long runs of text.
std::string prose()
{
    std::string text = "<book>";
    for (int i = 0; i < 400; ++i) {
        text += "<p>";
        for (int k = 0; k < 20; ++k)
            text += "The solution turns blue when the copper sulfate dissolves in warm water. ";
        text += "</p>";
    }
    return text + "</book>";
}

struct PlainNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<std::unique_ptr<PlainNode>> children;
};

struct ExpatTree {
    PlainNode root;
    std::vector<PlainNode*> open { &root };

    static void start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto* tree = static_cast<ExpatTree*>(data);
        auto node = std::make_unique<PlainNode>();
        node->name = name;
        for (; attributes[0]; attributes += 2)
            node->attributes.emplace_back(attributes[0], attributes[1]);
        PlainNode* raw = node.get();
        tree->open.back()->children.push_back(std::move(node));
        tree->open.push_back(raw);
    }
    static void end(void* data, const XML_Char*) { static_cast<ExpatTree*>(data)->open.pop_back(); }
    static void characters(void* data, const XML_Char* text, int length)
    {
        static_cast<ExpatTree*>(data)->open.back()->text.append(text, size_t(length));
    }
};

void parseWithExpat(const std::string& text)
{
    ExpatTree tree;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &tree);
    XML_SetElementHandler(parser, ExpatTree::start, ExpatTree::end);
    XML_SetCharacterDataHandler(parser, ExpatTree::characters);
    if (XML_Parse(parser, text.data(), int(text.size()), 1) != XML_STATUS_OK)
        std::abort();
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(tree.root.children.size());
}

void measure(benchmark::State& state, const std::string& text)
{
    // The documents are ASCII, so each byte is one unit.
    std::u16string units(text.begin(), text.end());
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        legacy::XMLDocRecord document;
        if (document.parse(units, {}, false) != legacy::kXMLStatusOK)
            state.SkipWithError("the legacy parser refused the document");
        benchmark::DoNotOptimize(document.firstChild());
    }
    auto ours = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    int64_t rounds = std::max<int64_t>(state.iterations(), 1);
    begin = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < rounds; ++i)
        parseWithExpat(text);
    auto expat = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - begin).count();
    state.counters["expat_ns_per_parse"] = expat / double(rounds);
    state.counters["vs_expat"] = ours / expat;
    state.SetBytesProcessed(int64_t(text.size()) * state.iterations());
}

void xmlParseCatalogue(benchmark::State& state)
{
    measure(state, catalogue());
}

void xmlParseProse(benchmark::State& state)
{
    measure(state, prose());
}

} // namespace

BENCHMARK(xmlParseCatalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(xmlParseProse)->Unit(benchmark::kMillisecond);
