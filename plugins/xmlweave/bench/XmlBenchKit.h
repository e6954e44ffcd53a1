// What every XML workspace benchmark starts with (XmlHostKit.h: the plug-in
// set up in the bench host); the workspace files, opens, saves and
// comparisons several share.
#pragma once

#include <benchmark/benchmark.h>
#include <xercesc/util/PlatformUtils.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/MainAD.h"
#include "XmlHostKit.h"

namespace xmlbench {

// A quiet UTF-8 save to the HFS path, as a caller of the workspace asks it.
inline bool SaveTo(Doc* d, const std::string& hfs) {
  uint8_t p[256];
  p[0] = uint8_t(hfs.size());
  std::memcpy(p + 1, hfs.data(), hfs.size());
  ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kQuiet, 1);
  if (d->Save(0, &info) == 1) return true;
  std::fprintf(stderr, "the workspace is not saved (%d)\n", info.result);
  return false;
}

// The sections' document the workspace benchmarks generate; the callers
// close the attribute list, with attributes of their own or none.
inline const std::string kSectionDeclarations =
    "<!ELEMENT doc (sec*)><!ELEMENT sec (#PCDATA|b)*><!ELEMENT b (#PCDATA)><!ATTLIST sec id ID #REQUIRED";

// A foreign file of the document element doc (the DTD's declarations, the
// body) opened and saved once as Documents/workspace.xml on the disk: the
// workspace file of the runs. Returns its HFS path, empty when not made.
inline std::string MakeWorkspaceFile(const std::string& disk, const std::string& declarations,
                                     const std::string& body) {
  std::filesystem::create_directories(disk + "/Documents");
  const std::string source = disk + "/Documents/source.xml";
  std::ofstream(source, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE doc ["
                                          << declarations << "]>" << body;
  { std::ofstream touch(disk + "/Documents/workspace.xml"); }
  const std::string hfs = HfsOf(disk + "/Documents") + ":workspace.xml";
  Doc* d = new Doc;
  d->SetADOpenFlags(Doc::kOpenNoPrompts);
  vfhost::host().alertAnswers().push_back(1);  // yes, open the foreign file
  if (const short e = d->OpenDoc(P(HfsOf(source)), 1, -3)) {
    std::fprintf(stderr, "the generated file does not open (%d)\n", e);
    for (const auto& r : vfhost::host().errorReports()) std::fprintf(stderr, "  %d %s\n", r.number, r.text.c_str());
    return {};
  }
  const bool saved = SaveTo(d, hfs);
  d->Close(Doc::kCloseNoAsk);
  return saved ? hfs : std::string();
}

// The workspace file opened as a user's open does it, without asking;
// null when it does not open.
inline Doc* OpenWorkspace(const std::string& hfs) {
  Doc* d = new Doc;
  d->SetADOpenFlags(Doc::kOpenNoErrors | Doc::kOpenNoPrompts | Doc::kOpenNoRelink);
  if (d->OpenDoc(P(hfs), 1, -3)) {
    delete d;
    return nullptr;
  }
  return d;
}

// The reader alone: both passes over the file and the merge.
inline bool ReadWorkspaceFile(const std::string& hfs) {
  DocRead reader;
  const bool read = reader.Open(P(hfs), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT);
  benchmark::DoNotOptimize(reader.GetDocVersion());
  return read;
}

// The benchmarks' workspace: the generated foreign file saved once as the
// workspace file, then opened as a user's open does; exits when either
// fails. `hfs` is the file's HFS path.
inline Doc* OpenGeneratedWorkspace(const std::string& disk, const std::string& declarations, const std::string& body,
                                   std::string& hfs) {
  hfs = MakeWorkspaceFile(disk, declarations, body);
  Doc* d = hfs.empty() ? nullptr : OpenWorkspace(hfs);
  if (!d || d->GetTreeViewResult()) {
    std::fprintf(stderr, "the workspace file cannot be made or opened\n");
    std::exit(1);
  }
  return d;
}

// A project with one layout, current as the user's front document.
inline vfhost::Layout& MakeCurrentLayout() {
  vfhost::Model& m = vfhost::model();
  vfhost::Project& project = m.newProject("P");
  vfhost::Layout& layout = m.newLayout(project, "L");
  m.makeCurrent(&layout);
  m.currentDocument = layout.number;
  vfhost::menus().currentProject = project.ref;
  return layout;
}

// An outside tool's run over the file, in its own process (manual time).
inline void TimeCommand(benchmark::State& state, const std::string& command, const std::string& file) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system((command + " '" + file + "' >/dev/null").c_str()) != 0) state.SkipWithError(command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

// The physical limit beside a run over n bytes: a memcpy of as many.
inline void CopyBytes(benchmark::State& state, size_t n) {
  std::vector<char> from(n ? n : 1, 'x'), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

}  // namespace xmlbench
