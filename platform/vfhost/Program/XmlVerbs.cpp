// The XML verbs, through the interface the XML plug-in offers other
// plug-ins (its factory, the first word of the group it publishes): its
// parser with its validation for `xml validate`, its workspace open and
// export for `xml export`. vfhost calls them as a plug-in would, with the
// XML plug-in as the caller on the host's stack.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Program/Program.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "korlanAD/korlanAD.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Host.h"
#include "vfhost/ReplaceFile.h"

namespace vfhost::program {
namespace {

constexpr unsigned kValAlways = 1;  // the parser's validation scheme: always
constexpr int16_t kUTF8 = 121;      // the host's encoding code of UTF-8
// The XML plug-in's parse-error dialog and its field that shows a problem.
constexpr int32_t kParseErrors = 23300, kParseErrorField = 3;

Plugin* XmlPlugin() { return host().plugin("xmlweave"); }

korlanAD::KorlanADFactory* Factory() {
  Plugin* p = XmlPlugin();
  if (!p) return nullptr;
  // The plug-in's first group: the one other plug-ins attach to.
  for (const auto& [id, published] : host().published)
    if (published.first == p && published.second.first && published.second.second > 0)
      return reinterpret_cast<korlanAD::KorlanADFactory*>((*published.second.first)[0]);
  return nullptr;
}

// Runs f with the XML plug-in on the host's stack.
void AsPlugin(const std::function<void()>& f) {
  static const std::function<void()>* running = nullptr;
  running = &f;
  host().call(*XmlPlugin(), [](void*) -> int32_t {
    (*running)();
    return 0;
  }, nullptr, "vfhost xml");
  running = nullptr;
}

struct Report {
  char kind;  // 'E' error, 'F' fatal, 'W' warning
  int32_t line, column;
  std::string text;
};

class Errors final : public korlanAD::XmlParser_ErrorHandler {
 public:
  void error(korlanAD::XmlParser_Exception& e) override { Add('E', e); }
  void fatalError(korlanAD::XmlParser_Exception& e) override { Add('F', e); }
  void warning(korlanAD::XmlParser_Exception& e) override { Add('W', e); }
  void resetErrors() override { reports.clear(); }
  std::vector<Report> reports;

 private:
  void Add(char kind, korlanAD::XmlParser_Exception& e) {
    const char* t = e.GetErrString();
    reports.push_back({kind, e.GetLine(), e.GetColumn(), t ? t : ""});
  }
};

// Counts what the parse has read, for the progress line.
class Events final : public korlanAD::XmlParser_DocumentHandler {
 public:
  explicit Events(Progress& p) : progress_(p) {}
  void startElement(const uint16_t*, const uint16_t**) override {
    if (++elements_ % 4096 == 0) progress_.update(std::to_string(elements_) + " elements");
  }
  void endElement(const uint16_t*) override {}
  void characters(const uint16_t*, unsigned int) override {}
  void ignorableWhitespace(const uint16_t*, unsigned int) override {}
  void processingInstruction(const uint16_t*, const uint16_t*) override {}
  void startDocument() override {}

 private:
  Progress& progress_;
  long elements_ = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The document as the parser takes it from a buffer: the external DTD it
// names (relative to its own folder, as opening it would resolve it), or
// the one given, by absolute path. Only the DOCTYPE's line changes, so
// line numbers stay the document's. `named` gets the system id the
// document names and `path` the file it resolves to, when it names a file
// of the disk.
std::string WithDtd(const std::string& text, const std::string& folder, const std::string& dtd, std::string& named,
                    std::string& path) {
  const size_t doctype = text.find("<!DOCTYPE");
  auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
  if (doctype == std::string::npos) {
    if (dtd.empty()) return text;
    // The root's name, from the first start tag that is no declaration.
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos && (text[at + 1] == '?' || text[at + 1] == '!')) ++at;
    if (at == std::string::npos) return text;
    size_t end = at + 1;
    while (end < text.size() && !IsSpace(text[end]) && text[end] != '>' && text[end] != '/') ++end;
    return text.substr(0, at) + "<!DOCTYPE " + text.substr(at + 1, end - at - 1) + " SYSTEM " + quoted(dtd) + ">" +
           text.substr(at);
  }
  size_t at = doctype + 9;
  while (at < text.size() && IsSpace(text[at])) ++at;
  while (at < text.size() && !IsSpace(text[at]) && text[at] != '[' && text[at] != '>') ++at;  // the root's name
  const size_t idStart = at;
  while (at < text.size() && IsSpace(text[at])) ++at;
  auto literal = [&](size_t& p, std::string& value) {
    while (p < text.size() && IsSpace(text[p])) ++p;
    if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return false;
    const size_t close = text.find(text[p], p + 1);
    if (close == std::string::npos) return false;
    value = text.substr(p + 1, close - p - 1);
    p = close + 1;
    return true;
  };
  std::string system;
  size_t idEnd = idStart;
  if (text.compare(at, 6, "SYSTEM") == 0) {
    size_t p = at + 6;
    if (!literal(p, system)) return text;
    idEnd = p;
  } else if (text.compare(at, 6, "PUBLIC") == 0) {
    size_t p = at + 6;
    std::string pub;
    if (!literal(p, pub) || !literal(p, system)) return text;
    idEnd = p;
  }
  std::string use;
  if (!dtd.empty()) {
    use = dtd;
  } else if (!system.empty()) {
    const bool scheme = system.find("://") != std::string::npos ||
                        (system.find(':') != std::string::npos && system.rfind("file:", 0) != 0);
    if (system[0] == '/' && !scheme) named = path = system;
    if (scheme || system.rfind("file:", 0) == 0 || system[0] == '/') return text;  // the plug-in decides
    use = (std::filesystem::path(folder) / system).lexically_normal().string();
    named = system;
    path = use;
  } else {
    return text;
  }
  return text.substr(0, idStart) + " SYSTEM " + quoted(use) + text.substr(idEnd);
}

}  // namespace

int XmlValidate(const Command& c) {
  const std::string& file = c.args[0];
  std::string text;
  if (!std::filesystem::is_regular_file(file) || !Slurp(file, text)) {
    std::fprintf(stderr, "vfhost: cannot validate %s: %s\n", file.c_str(), Described(-43).c_str());
    return kFailed;
  }
  if (!c.dtd.empty() && !std::filesystem::is_regular_file(c.dtd)) {
    std::fprintf(stderr, "vfhost: cannot validate %s: the DTD %s: %s\n", file.c_str(), c.dtd.c_str(),
                 Described(-43).c_str());
    return kFailed;
  }
  korlanAD::KorlanADFactory* f = Factory();
  if (!f) {
    std::fprintf(stderr, "vfhost: cannot validate %s: the XML plug-in offers no parser\n", file.c_str());
    return kFailed;
  }
  const std::string folder = std::filesystem::absolute(file).parent_path().string();
  const std::string dtd = c.dtd.empty() ? "" : std::filesystem::absolute(c.dtd).string();
  std::string named, path;
  std::string doc = WithDtd(text, folder, dtd, named, path);
  if (!path.empty() && !std::filesystem::is_regular_file(path)) {
    std::fprintf(stderr, "vfhost: cannot validate %s: the DTD it names, \"%s\", was not found at %s\n", file.c_str(),
                 named.c_str(), path.c_str());
    return kFailed;
  }
  // The plug-in's parsers read their entity-expansion limit from the
  // process's environment.
  if (c.entityLimit > 0) ::setenv("VARLO_XML_ENTITY_LIMIT", std::to_string(c.entityLimit).c_str(), 1);
  Errors errors;
  Progress progress("validating " + file);
  Events events(progress);
  AsPlugin([&] {
    korlanAD::XmlParser* parser = f->CreateXmlParser();
    if (!parser) return;
    parser->SetDocumentHandler(&events);
    parser->SetErrorHandler(&errors);
    parser->ParseDocument(doc.data(), int32_t(doc.size()), kValAlways);
    f->Dispose(parser);
  });
  for (const Report& r : errors.reports) {
    if (r.kind == 'W') continue;
    std::printf("%s:%d:%d: %s: %s\n", file.c_str(), int(r.line), int(r.column), r.kind == 'F' ? "fatal" : "error",
                cl::ValidUtf8(r.text) ? r.text.c_str() : cl::RomanToUtf8(r.text).c_str());
  }
  if (errors.mFatalErrorFlag) {
    // The guard against entity bombs stopped the parse: the document may
    // be good.
    for (const Report& r : errors.reports)
      if (r.kind == 'F' && (r.text.find("expands entities more than ") != std::string::npos ||
                            r.text.find(" entity expansions") != std::string::npos)) {
        const size_t at = r.text.find_first_of("0123456789");
        const std::string n = at == std::string::npos ? "the allowed" : r.text.substr(at, r.text.find_first_not_of("0123456789", at) - at);
        std::fprintf(stderr,
                     "vfhost: cannot validate %s: it has more than %s entity expansions, the limit that guards "
                     "against entity bombs (--entity-limit N raises it)\n",
                     file.c_str(), n.c_str());
        return kFailed;
      }
    std::fprintf(stderr, "vfhost: %s is not well-formed XML\n", file.c_str());
    return kFailed;
  }
  if (errors.mErrorFlag) {
    std::fprintf(stderr, "vfhost: %s is not valid\n", file.c_str());
    return kUsage;  // 1: invalid
  }
  return kDone;
}

int XmlExport(const Command& c) {
  Layout* layout = nullptr;
  if (!LoadLayout(c.args[0], layout)) return kFailed;
  const std::string& workspace = c.args[1];
  if (!std::filesystem::is_regular_file(workspace)) {
    std::fprintf(stderr, "vfhost: cannot open the workspace %s: %s\n", workspace.c_str(), Described(-43).c_str());
    return kFailed;
  }
  korlanAD::KorlanADFactory* f = Factory();
  if (!f) {
    std::fprintf(stderr, "vfhost: cannot open the workspace %s: the XML plug-in offers no workspaces\n",
                 workspace.c_str());
    return kFailed;
  }
  // The plug-in opens an HFS path: the file's folder is the volume's root.
  Reachable(workspace, "Workspaces");
  std::string roman;
  if (!cl::Utf8ToRoman("Workspaces:" + std::filesystem::path(workspace).filename().string(), roman) ||
      roman.size() > 255) {
    std::fprintf(stderr, "vfhost: cannot open the workspace %s: its path is too long or not Mac Roman\n",
                 workspace.c_str());
    return kFailed;
  }
  unsigned char pascal[256];
  pascal[0] = uint8_t(roman.size());
  std::memcpy(pascal + 1, roman.data(), roman.size());
  int16_t opened = 0;
  std::string xml;
  bool exported = false;
  constexpr int32_t kOpenHidden = 1;
  // An XML file of another program opens as a new workspace once the user
  // agrees.
  host().alertAnswers().push_back(1);
  // A document the parser refuses is shown in the plug-in's parse-error
  // dialog (one resource per language): its first problem is what the user
  // is told.
  std::string refused;
  for (int32_t id : {kParseErrors, kParseErrors + 3}) {
    DialogStep look{DialogStep::Do};
    look.action = [&refused](Dialog& d) {
      if (const DialogItem* field = d.item(kParseErrorField)) refused = field->text;
    };
    dialogs().script(id, {look, ok()});
  }
  AsPlugin([&] {
    opened = f->OpenXmlWorkspace(pascal, kOpenHidden);
    if (opened) return;
    korlanAD::XmlWorkspace* ws = f->CreateCurrentXmlWorkspace();
    if (!ws) return;
    if (char** h = ws->ExportXMLWorkSpace(kUTF8, 0)) {
      xml.assign(*h, size_t(GetHandleSize(h)));
      DisposeHandle(h);
      exported = true;
    }
    f->CloseXmlWorkspace(&ws, 1);
    if (ws) f->Dispose(ws);
  });
  if (opened) {
    std::fprintf(stderr, "vfhost: cannot open the workspace %s: %s\n", workspace.c_str(),
                 refused.empty() ? Described(opened).c_str() : cl::RomanToUtf8(refused).c_str());
    return kFailed;
  }
  if (!exported) {
    std::fprintf(stderr, "vfhost: the XML export of %s failed: the plug-in made no XML\n", workspace.c_str());
    return kFailed;
  }
  if (const int32_t e = WriteReplacing(c.out, {std::span(reinterpret_cast<const uint8_t*>(xml.data()), xml.size())})) {
    std::fprintf(stderr, "vfhost: cannot write %s: %s\n", c.out.c_str(), Described(e).c_str());
    return kFailed;
  }
  return kDone;
}

}  // namespace vfhost::program
