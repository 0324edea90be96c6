// E4X parse and print of a 5 MB document against Python's ElementTree (its C accelerator) on
// the same text in the same run. Our parse is XML(text) from a string already in memory; our
// print is toXMLString without pretty printing, closest to ElementTree's tostring. Our parse
// drops whitespace-only text (ignoreWhitespace is on by default); ElementTree keeps it.

#include "bench/corelib/CorelibBench.h"

#include "vm/core/String.h"
#include "vm/library/XML/XMLNatives.h"

namespace pondrak::bench {
namespace {

constexpr int kPeerRuns = 5;

double pythonXml(const char* operation)
{
    const std::string& file = documentFile("catalog.xml", xmlDocument());
    auto& timings = peerTimings("/usr/bin/python3 " + peerScript("python_peer.py") + " xml " + file + " " + std::to_string(kPeerRuns));
    auto found = timings.find(operation);
    return found == timings.end() ? 0 : found->second;
}

struct XmlWorld : LibraryWorld {
    XMLClass* xmlClass()
    {
        return static_cast<XMLClass*>(toplevel->builtinClass(BuiltinClassId::XML));
    }
    String* text()
    {
        const std::string& document = xmlDocument();
        return core()->newStringUTF8(reinterpret_cast<const uint8_t*>(document.data()), int32_t(document.size()));
    }
};

void BM_XmlParse(benchmark::State& state)
{
    XmlWorld world;
    XMLClass* xml = world.xmlClass();
    String* text = world.text();
    double ours = timeIterations(state, [&] {
        mustComplete(world.core(), [&] { benchmark::DoNotOptimize(xml->toXML(text->toAtom())); });
    });
    state.SetBytesProcessed(int64_t(state.iterations() * xmlDocument().size()));
    reportAgainstPeer(state, ours, "python", pythonXml("parse"));
}
BENCHMARK(BM_XmlParse)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_XmlPrint(benchmark::State& state)
{
    XmlWorld world;
    XMLClass* xml = world.xmlClass();
    XMLObject* root = nullptr;
    mustComplete(world.core(), [&] {
        xml->set_prettyPrinting(false);
        root = xml->toXML(world.text()->toAtom());
    });
    double ours = timeIterations(state, [&] {
        mustComplete(world.core(), [&] { benchmark::DoNotOptimize(root->toXMLString()); });
    });
    xml->resetSettings();
    state.SetBytesProcessed(int64_t(state.iterations() * xmlDocument().size()));
    reportAgainstPeer(state, ours, "python", pythonXml("print"));
}
BENCHMARK(BM_XmlPrint)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
} // namespace pondrak::bench
