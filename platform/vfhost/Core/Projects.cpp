// Project files: a carbonlite resource file. 'VPrj' 128 holds the format
// (the save kind, big-endian 16-bit), the project's name and its layouts'
// names (length-byte strings after a 16-bit count); 'VSlg' resources hold
// the slugs, each a 16-bit owner (0 the project, k the k-th layout), the
// 32-bit slug id and the bytes, all big-endian.
#include <cstring>
#include <filesystem>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/ADConstants.h"
#include "glue/Records/Project.h"
#include "vfhost/Host.h"
#include "vfhost/Menus.h"
#include "vfhost/MissingFonts.h"
#include "vfhost/Model.h"

namespace vfhost {

namespace {

constexpr ResType kProjectType = FourCC("VPrj");
constexpr ResType kSlugType = FourCC("VSlg");

void Put16(std::string& s, uint32_t v) { s += {char(v >> 8), char(v)}; }
void Put32(std::string& s, uint32_t v) { s += {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
void PutName(std::string& s, const std::string& n) {
  const size_t k = std::min<size_t>(n.size(), 255);
  s += char(k);
  s.append(n, 0, k);
}

struct Reader {
  const std::string& s;
  size_t at = 0;
  bool ok = true;
  uint32_t Get(int n) {
    if (at + size_t(n) > s.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(s[at++]);
    return v;
  }
  std::string Name() {
    const uint32_t k = Get(1);
    if (!ok || at + k > s.size()) {
      ok = false;
      return {};
    }
    std::string n = s.substr(at, k);
    at += k;
    return n;
  }
};

void AddBytes(const std::string& bytes, ResType type, int16_t id) {
  Handle h = nullptr;
  PtrToHand(bytes.data(), &h, Size(bytes.size()));
  AddResource(h, type, id, reinterpret_cast<const unsigned char*>("\0"));
}

void MakeCurrent(Project& p) {
  menus().currentProject = p.ref;
  model().makeCurrent(p.layouts.empty() ? nullptr : model().layoutByRef(p.layouts.front()));
}

int16_t FirstNumber(const Project& p) {
  const Layout* l = p.layouts.empty() ? nullptr : model().layoutByRef(p.layouts.front());
  return l ? l->number : int16_t(-1);
}

// The operation document stays set while the callbacks run.
struct OperationDocument {
  explicit OperationDocument(int16_t n) : saved(model().operationDocument) { model().operationDocument = n; }
  ~OperationDocument() { model().operationDocument = saved; }
  int16_t saved;
};

int32_t WriteFile(const Project& p, int16_t kind, const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (OSErr e = cl::CreateResFilePath(path)) return e;
  const int16_t saved = CurResFile();
  const int16_t ref = cl::OpenResFilePath(path, fsRdWrPerm);
  if (ref == -1) return ResError();
  UseResFile(ref);
  std::string head;
  Put16(head, uint16_t(kind));
  PutName(head, p.name);
  Put16(head, uint16_t(p.layouts.size()));
  for (int32_t l : p.layouts) PutName(head, model().layoutByRef(l)->name);
  AddBytes(head, kProjectType, 128);
  int16_t id = 128;
  auto slugsOf = [&](int32_t collection, uint16_t owner) {
    for (auto& [slugId, bytes] : *model().slugs(collection)) {
      std::string r;
      Put16(r, owner);
      Put32(r, slugId);
      AddBytes(r + bytes, kSlugType, id++);
    }
  };
  slugsOf(p.slugs, 0);
  for (size_t i = 0; i < p.layouts.size(); ++i) slugsOf(model().layoutByRef(p.layouts[i])->slugs, uint16_t(i + 1));
  const OSErr e = ResError();
  CloseResFile(ref);
  UseResFile(saved);
  return e;
}

// Reads the file into the project (its layouts made when `layouts` is set).
int32_t ReadFile(Project& p, const std::string& path, bool layouts, int16_t* kind) {
  const int16_t saved = CurResFile();
  const int16_t ref = cl::OpenResFilePath(path, fsRdPerm);
  if (ref == -1) return ResError() ? ResError() : int32_t(fnfErr);
  UseResFile(ref);
  int32_t result = 0;
  Handle h = Get1Resource(kProjectType, 128);
  if (!h) {
    result = resNotFound;
  } else {
    const std::string head(*h, size_t(GetHandleSize(h)));
    Reader r{head};
    *kind = int16_t(r.Get(2));
    const std::string name = r.Name();
    const uint32_t n = r.Get(2);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < n && r.ok; ++i) names.push_back(r.Name());
    if (!r.ok) result = eofErr;
    if (!result && layouts) {
      p.name = name;
      for (auto& ln : names) {
        Layout& l = model().newLayout(p, ln);
        l.neverSaved = false;
        p.layouts.push_back(l.ref);
      }
    }
    if (!result) {
      model().slugs(p.slugs)->clear();
      for (int32_t l : p.layouts) model().slugs(model().layoutByRef(l)->slugs)->clear();
      for (int16_t i = 1; i <= Count1Resources(kSlugType) && !result; ++i) {
        Handle s = Get1IndResource(kSlugType, i);
        if (!s) continue;
        const std::string bytes(*s, size_t(GetHandleSize(s)));
        Reader sr{bytes};
        const uint32_t owner = sr.Get(2), slugId = sr.Get(4);
        if (!sr.ok || owner > p.layouts.size()) {
          result = eofErr;
          break;
        }
        const int32_t collection = owner ? model().layoutByRef(p.layouts[owner - 1])->slugs : p.slugs;
        (*model().slugs(collection))[slugId] = bytes.substr(sr.at);
      }
    }
  }
  CloseResFile(ref);
  UseResFile(saved);
  return result;
}

}  // namespace

int32_t Host::saveProject(int32_t project, int16_t kind, uint8_t copyFlag, const std::string& path) {
  Project* p = model().project(project);
  if (!p || p->closed) return paramErr;
  const std::string file = path.empty() ? p->file : path;
  if (file.empty()) return paramErr;
  MakeCurrent(*p);
  OperationDocument op(FirstNumber(*p));
  adProjectSavePrepRec prep{{ADCB_PROJECTSAVEPREP, 0}, project, FirstNumber(*p), kind, copyFlag, {}};
  int32_t result = fire(ADCB_PROJECTSAVEPREP, &prep);
  if (int32_t e = WriteFile(*p, kind, file); e && !result) result = e;
  if (!copyFlag) {
    p->file = file;
    for (int32_t l : p->layouts) model().layoutByRef(l)->neverSaved = false;
  }
  adProjectSaveCompleteRec done{{ADCB_PROJECTSAVECOMPLETE, 0}, project, FirstNumber(*p), kind, copyFlag, 0};
  if (int32_t e = fire(ADCB_PROJECTSAVECOMPLETE, &done); e && !result) result = e;
  return result;
}

int32_t Host::openProject(const std::string& path, int32_t* project) {
  Project& p = model().newProject("");
  int16_t kind = 0;
  if (int32_t e = ReadFile(p, path, true, &kind)) {
    p.closed = true;
    return e;
  }
  p.file = path;
  if (project) *project = p.ref;
  MakeCurrent(p);
  OperationDocument op(FirstNumber(p));
  int32_t result = 0;
  for (int32_t l : p.layouts) {
    adopenrec open{{ADCB_OPEN, 0}, l, kind, 0};
    model().operationDocument = model().layoutByRef(l)->number;
    if (int32_t e = fire(ADCB_OPEN, &open); e && !result) result = e;
    if (Layout* layout = model().layoutByRef(l))
      if (int32_t e = CallMissingFontsFunction(*layout); e && !result) result = e;
  }
  model().operationDocument = FirstNumber(p);
  adProjectOpenRec opened{{ADCB_PROJECTOPEN, 0}, p.ref};
  if (int32_t e = fire(ADCB_PROJECTOPEN, &opened); e && !result) result = e;
  return result;
}

int32_t Host::createProject(const std::string& name, int32_t* project) {
  Project& p = model().newProject(name);
  Layout& l = model().newLayout(p, name);
  p.layouts.push_back(l.ref);
  if (project) *project = p.ref;
  MakeCurrent(p);
  ADProjectCreateRec rec{{ADCB_PROJECTCREATE, 0}, p.ref, 0, {}};
  return fire(ADCB_PROJECTCREATE, &rec);
}

int32_t Host::closeProject(int32_t project) {
  Project* p = model().project(project);
  if (!p || p->closed) return paramErr;
  MakeCurrent(*p);
  adProjectCloseRec rec{{ADCB_PROJECTCLOSE, 0}, project};
  const int32_t result = fire(ADCB_PROJECTCLOSE, &rec);
  p->closed = true;
  if (menus().currentProject == project) menus().currentProject = 0;
  model().makeCurrent(nullptr);
  return result;
}

int32_t Host::revert(int32_t project, int32_t kind) {
  Project* p = model().project(project);
  if (!p || p->closed || (kind != ADCB_FILEOP45 && kind != ADCB_FILEOP64)) return paramErr;
  MakeCurrent(*p);
  if (kind == ADCB_FILEOP45 && !p->file.empty()) {
    int16_t k = 0;
    if (int32_t e = ReadFile(*p, p->file, false, &k)) return e;
  }
  OperationDocument op(FirstNumber(*p));
  adfileoprec rec{{kind, 0}, p->layouts.empty() ? 0 : p->layouts.front()};
  return fire(kind, &rec);
}

}  // namespace vfhost
