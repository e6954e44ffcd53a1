// Opening and saving a generated workspace of 50,000 elements as the
// workspace does it (open: both passes and the merge; save: the check, the
// validation and the export into the file) beside xmllint's and Xerces-C's
// SAXCount's validating parse of the same file.
//   XmlWorkspaceBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <xercesc/util/PlatformUtils.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/MainAD.h"
#include "XmlBenchKit.h"

namespace {

const int kSections = std::getenv("SECTIONS") ? std::atoi(std::getenv("SECTIONS")) : 25000;  // 50,000 elements

std::string gDisk, gFile, gHfs;
Doc* gDoc = nullptr;

U16String P(const std::string& s) {
  return U16String(reinterpret_cast<const uint8_t*>((char(s.size()) + s).c_str()), U16String::kDefault);
}

// A foreign file, opened and saved once: the workspace file the runs use.
bool MakeWorkspaceFile() {
  std::string body = "<doc>";
  for (int i = 0; i < kSections; ++i)
    body += "<sec id=\"s" + std::to_string(i) + "\" kind=\"k\">Section " + std::to_string(i) +
            " opens with some text &amp; more <b>bold words</b> and the tail</sec>";
  body += "</doc>";
  std::filesystem::create_directories(gDisk + "/Documents");
  const std::string source = gDisk + "/Documents/source.xml";
  std::ofstream(source, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE doc [<!ELEMENT doc (sec*)>"
         "<!ELEMENT sec (#PCDATA|b)*><!ELEMENT b (#PCDATA)><!ATTLIST sec id ID #REQUIRED kind CDATA #IMPLIED>]>"
      << body;
  FSSpec folder;
  cl::SpecFromPosix(gDisk + "/Documents", &folder);
  uint8_t full[256] = {0};
  ad::adfile_4006(&folder, full, 1);
  gHfs = std::string(reinterpret_cast<const char*>(full + 1), full[0]) + ":workspace.xml";
  gFile = gDisk + "/Documents/workspace.xml";
  Doc* d = new Doc;
  d->SetADOpenFlags(Doc::kOpenNoPrompts);
  vfhost::host().alertAnswers().push_back(1);  // yes, open the foreign file
  FSSpec src;
  cl::SpecFromPosix(source, &src);
  uint8_t srcPath[256] = {0};
  ad::adfile_4006(&src, srcPath, 1);
  if (const short e = d->OpenDoc(U16String(srcPath, U16String::kDefault), 1, -3)) {
    std::fprintf(stderr, "the generated file does not open (%d)\n", e);
    for (const auto& r : vfhost::host().errorReports()) std::fprintf(stderr, "  %d %s\n", r.number, r.text.c_str());
    return false;
  }
  uint8_t p[256];
  p[0] = uint8_t(gHfs.size());
  std::memcpy(p + 1, gHfs.data(), gHfs.size());
  ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kQuiet, 1);
  const bool saved = d->Save(0, &info) == 1;
  if (!saved) std::fprintf(stderr, "the workspace is not saved (%d)\n", info.result);
  d->Close(Doc::kCloseNoAsk);
  return saved;
}

Doc* Open() {
  Doc* d = new Doc;
  d->SetADOpenFlags(Doc::kOpenNoErrors | Doc::kOpenNoPrompts | Doc::kOpenNoRelink);
  if (d->OpenDoc(P(gHfs), 1, -3)) {
    delete d;
    return nullptr;
  }
  return d;
}

void Setup() {
  if (!gFile.empty()) return;
  gDisk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  if (!MakeWorkspaceFile() || !(gDoc = Open())) {
    std::fprintf(stderr, "the workspace file cannot be made or opened\n");
    std::exit(1);
  }
  std::atexit([] {
    gDoc->Close(Doc::kCloseNoAsk);
    vfhost::host().quit();
  });
}

void BM_OpenWorkspace(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    Doc* d = Open();
    if (!d) state.SkipWithError("open failed");
    else d->Close(Doc::kCloseNoAsk);
  }
}

void BM_SaveWorkspace(benchmark::State& state) {
  Setup();
  uint8_t p[256];
  p[0] = uint8_t(gHfs.size());
  std::memcpy(p + 1, gHfs.data(), gHfs.size());
  for (auto _ : state) {
    ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kQuiet, 1);
    if (gDoc->Save(0, &info) != 1) state.SkipWithError("save failed");
  }
}

void Timed(benchmark::State& state, const std::string& command) {
  Setup();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system((command + " '" + gFile + "' >/dev/null").c_str()) != 0) state.SkipWithError(command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// The application instruction is past xmllint's 10 MB limit without --huge.
void BM_XmllintValid(benchmark::State& state) { Timed(state, "xmllint --huge --valid --noout"); }
void BM_SAXCountValid(benchmark::State& state) { Timed(state, "SAXCount -v=always"); }

BENCHMARK(BM_OpenWorkspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWorkspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmllintValid)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SAXCountValid)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
