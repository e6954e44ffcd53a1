// The parser service's cost to another plug-in: the client plug-in has a
// generated 20 MB document parsed through the factory's parser object with
// a counting handler, beside Xerces-C's SAXCount on the same bytes (its own
// process, reading the file) and a memcpy of them. The client's counts are
// checked against SAXCount's; the ratio is printed at the end.
//   XmlParserServiceBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ClientRecord.h"
#include "vfhost/BenchHost.h"
#include "xmlweave/MainAD.h"
#include "XmlBenchKit.h"

namespace {

constexpr size_t kSize = 20u << 20;

std::string gDisk, gFile, gDoc;
double gOurs = 0, gSAXCount = 0, gMemcpy = 0;  // best seconds of each

// Records with attributes, entity and character references, non-ASCII
// text and a processing instruction now and then, to about kSize bytes.
void MakeDocument() {
  gDoc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue source=\"bench\">\n";
  for (int i = 0; gDoc.size() < kSize; ++i) {
    const std::string n = std::to_string(i);
    gDoc += "  <entry id=\"e" + n + "\" kind=\"" + (i % 3 ? "book" : "article") + "\" year=\"" +
            std::to_string(1900 + i % 120) + "\">\n    <title>Title number " + n +
            " &amp; a subtitle</title>\n    <author first=\"Zoë\" last=\"Müller\">Zoë Müller</author>\n"
            "    <abstract>Some text of the abstract, with &lt;markup&gt; in it, &#x263A; and more words "
            "that make the record a few hundred bytes long: 日本語のテキスト.</abstract>\n";
    if (i % 50 == 0) gDoc += "    <?marker n=\"" + n + "\"?>\n";
    gDoc += "  </entry>\n";
  }
  gDoc += "</catalogue>\n";
  gFile = gDisk + "/catalogue.xml";
  std::ofstream(gFile, std::ios::binary) << gDoc;
}

ClientCommand Count() {
  ClientCommand c{};
  c.command = 201;
  c.args[0] = -1;
  c.input = gDoc.data();
  c.inputSize = int64_t(gDoc.size());
  vfhost::host().fire(ADCB_HANDLECOMMAND, &c, vfhost::Fire::All, vfhost::host().plugin("xmlclient"));
  return c;
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// SAXCount's "(E elems, A attr, S spaces, C chars)"; spaces are ignorable
// whitespace, which a document without a DTD has none of.
bool SameCounts(const ClientCommand& c) {
  const std::string out = Run("SAXCount '" + gFile + "' 2>&1");
  unsigned long long e = 0, a = 0, s = 0, ch = 0;
  const size_t at = out.find('(');
  if (at == std::string::npos ||
      std::sscanf(out.c_str() + at, "(%llu elems, %llu attrs, %llu spaces, %llu chars)", &e, &a, &s, &ch) != 4) {
    std::fprintf(stderr, "SAXCount said: %s\n", out.c_str());
    return false;
  }
  const bool same = int64_t(e) == c.values[0] && int64_t(a) == c.values[1] && int64_t(s + ch) == c.values[2];
  if (!same)
    std::fprintf(stderr, "counts differ: ours %lld %lld %lld, SAXCount %llu %llu %llu\n", (long long)c.values[0],
                 (long long)c.values[1], (long long)c.values[2], e, a, s + ch);
  return same;
}

void Setup() {
  if (!gFile.empty()) return;
  gDisk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  if (!vfhost::host().load("xmlclient").setUp()) {
    std::fprintf(stderr, "cannot set up the client plug-in\n");
    std::exit(1);
  }
  MakeDocument();
  const ClientCommand c = Count();
  if (c.result != 0 || c.values[3] != 0 || !SameCounts(c)) {
    std::fprintf(stderr, "the client's parse failed (result %d)\n", c.result);
    std::exit(1);
  }
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Best(double& best, double t) { best = best == 0 ? t : std::min(best, t); }

void BM_ClientParseDocument(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (Count().result != 0) state.SkipWithError("parse failed");
    const double t = Seconds(start);
    Best(gOurs, t);
    state.SetIterationTime(t);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gDoc.size()));
}

void BM_SAXCount(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(("SAXCount '" + gFile + "' >/dev/null").c_str()) != 0) state.SkipWithError("SAXCount");
    const double t = Seconds(start);
    Best(gSAXCount, t);
    state.SetIterationTime(t);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gDoc.size()));
}

void BM_Memcpy(benchmark::State& state) {
  Setup();
  std::vector<char> to(gDoc.size());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(to.data(), gDoc.data(), gDoc.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    const double t = Seconds(start);
    Best(gMemcpy, t);
    state.SetIterationTime(t);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gDoc.size()));
}

BENCHMARK(BM_ClientParseDocument)->Name("BM_ClientParseDocument_InProcess")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SAXCount)->Name("BM_SAXCount_WholeProcess")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Before the exit handlers: the file system's tables are gone by the
  // time the bench host's own handler quits.
  vfhost::host().quit();
  if (gOurs > 0 && gSAXCount > 0)
    std::printf("%.1f MB: ParseDocument through the client %.1f ms, SAXCount %.1f ms (ratio %.2f), memcpy %.2f ms\n",
                double(gDoc.size()) / 1e6, gOurs * 1e3, gSAXCount * 1e3, gOurs / gSAXCount, gMemcpy * 1e3);
  return 0;
}
