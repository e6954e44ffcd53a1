/*
 * Finds, creates and loads the template files kept in one folder per menu language.
 * InitTemplateFileInfo has to run first: it builds the custom file's name and has
 * CheckTemplateFolder make any missing folders and leave the folder's spec in sFolderFSSpecPtr.
 * ReadTemplateFileList then rebuilds the shared array from that folder, making the custom file
 * beforehand so that the scan meets it. An entry holds just its spec and path until
 * LoadTemplateFile parses it and takes over the tree and the hints. DeinitTemplateFileInfo frees
 * the array and the spec.
 */
#include "xmlweave/TemplateFileInfo.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include <cstring>
#include <string_view>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/XMLTree.h"

ArrayOfPtrsTo<TemplateFileInfo>* TemplateFileInfo::sTemplateFileArray = nullptr;
FSSpec* TemplateFileInfo::sFolderFSSpecPtr = nullptr;
uint8_t TemplateFileInfo::customFileStr[256] = {0};

namespace {

constexpr int16_t kNamesList = 20000;
constexpr int16_t kTemplatesFolderName = 6;
constexpr int16_t kTemplateSuffix = 7;
constexpr int16_t kMenuList = 21000;
constexpr int16_t kCustomName = 41;
constexpr int16_t kTemplateIcons = 24008;

// Appends bytes to a length-byte string; a path that would pass 255
// characters is refused as a bad name rather than cut.
void Append(uint8_t* s, std::string_view bytes) {
  // The sum is taken in size_t because the length byte would wrap: 250 + 10 is seen here as 260
  // and refused.
  if (size_t(s[0]) + bytes.size() > 255) throw KorlanErr(int16_t(bdNamErr));
  std::memcpy(s + 1 + s[0], bytes.data(), bytes.size());
  s[0] = uint8_t(s[0] + bytes.size());
}

void Append(uint8_t* s, const uint8_t* p) { Append(s, cl::PView(p)); }

}  // namespace

TemplateFileInfo::~TemplateFileInfo() {
  SetXMLTree(nullptr);
  SetDTDHint(nullptr);
}

// Takes ownership of the tree. The old tree's DTD is fetched before that tree is deleted, and is
// deleted too unless the new tree uses the same one. Without the early return, passing the current
// tree again would delete it and then keep the dead pointer.
void TemplateFileInfo::SetXMLTree(XMLTree* tree) {
  if (tree == mTree) return;
  if (mTree) {
    DTDTree* dtd = mTree->GetDTD();
    delete mTree;
    if (!tree || tree->GetDTD() != dtd) delete dtd;
  }
  mTree = tree;
}

void TemplateFileInfo::SetDTDHint(DTDHint* hints) {
  if (hints == mHints) return;
  delete mHints;
  mHints = hints;
}

// --- class-wide state -----------------------------------------------------------

void TemplateFileInfo::InitTemplateFileInfo() {
  Str255 s;
  GetIndString(s, int16_t(kMenuList + langid), kCustomName);
  // Append adds to what is there, so the length is reset first; a second initialisation would
  // otherwise lengthen the old name. The result is name, dot, suffix, the shape HasTemplateSuffix
  // looks for.
  customFileStr[0] = 0;
  Append(customFileStr, s);
  Append(customFileStr, ".");
  GetIndString(s, kNamesList, kTemplateSuffix);
  Append(customFileStr, s);
  delete sTemplateFileArray;
  sTemplateFileArray = new ArrayOfPtrsTo<TemplateFileInfo>(true);
  try {
    CheckTemplateFolder();
  } catch (KorlanErr& e) {
    // The error is shown and goes no further. The array was made before the try, so it is empty
    // rather than null after a failure.
    e.GiveErr();
  }
}

void TemplateFileInfo::DeinitTemplateFileInfo() {
  delete sTemplateFileArray;
  sTemplateFileArray = nullptr;
  delete sFolderFSSpecPtr;
  sFolderFSSpecPtr = nullptr;
}

int16_t TemplateFileInfo::LanguageFolderIndex(int16_t menuLanguage) {
  // Each row pairs a menu language with an index into the list of folder names. Languages may
  // share a folder: 3 and 19 both give 2. One without a row, such as 2, falls through to index 3.
  static constexpr int16_t kTable[][2] = {{1, 5},   {3, 2},   {4, 6},   {5, 7},   {7, 9},   {8, 4},   {9, 1},
                                          {10, 13}, {12, 8},  {17, 11}, {19, 2},  {20, 22}, {24, 23}, {39, 24},
                                          {42, 15}, {43, 16}, {49, 18}, {56, 14}, {57, 17}, {62, 20}, {65, 19},
                                          {68, 25}, {71, 10}, {72, 21}, {86, 12}};
  for (const auto& row : kTable)
    if (row[0] == menuLanguage) return row[1];
  return 3;
}

void TemplateFileInfo::CheckTemplateFolder() {
  FSSpec host{};
  if (const int32_t e = ad::addoc_4014(nullptr, &host)) throw KorlanErr(int16_t(e));
  uint8_t path[256] = {0};
  if (const int32_t e = ad::adfile_4006(&host, path, 1)) throw KorlanErr(int16_t(e));
  ad::adfile_646(path);
  // An empty path is tested first, since path[path[0]] would then read the length byte instead of
  // a last character.
  if (!path[0] || path[path[0]] != ':') Append(path, ":");

  Str255 folder;
  GetIndString(folder, kNamesList, kTemplatesFolderName);
  Append(path, folder);
  Append(path, ":");
  if (!sFolderFSSpecPtr) sFolderFSSpecPtr = new FSSpec{};
  // The outer folder has to exist before its directory ID can be looked up, and that ID is the
  // parent under which the language folder is made.
  CheckAndCreateTemplateDirectory(path, folder, host.vRefNum, host.parID);
  int32_t templates = 0;
  if (!GetDirIdFromParent(host.vRefNum, folder, host.parID, templates)) {
    delete sFolderFSSpecPtr;
    sFolderFSSpecPtr = nullptr;
    throw KorlanErr(int16_t(dirNFErr));
  }

  Str255 language;
  GetIndString(language, kTemplateLanguageFolders, LanguageFolderIndex(MainAD::GetVFLMenuLangID()));
  Append(path, language);
  Append(path, ":");
  // Overwrites the spec set for the outer folder, so that sFolderFSSpecPtr ends up naming the
  // language folder, the one ReadTemplateFileList scans.
  CheckAndCreateTemplateDirectory(path, language, host.vRefNum, templates);
}

// Tries to create the folder even when the path already resolved, and takes dupFNErr as success:
// the first FSMakeFSSpec has filled the spec by then. Any other failure drops the spec before
// throwing, which ReadTemplateFileList reads as having no folder to scan.
void TemplateFileInfo::CheckAndCreateTemplateDirectory(const uint8_t* path, const uint8_t* folderName, int16_t vRefNum,
                                                       int32_t dirID) {
  if (!sFolderFSSpecPtr) sFolderFSSpecPtr = new FSSpec{};
  OSErr e = FSMakeFSSpec(0, 0, path, sFolderFSSpecPtr);
  if (e == noErr || e == dirNFErr || e == fnfErr) {
    int32_t made = 0;
    e = DirCreate(vRefNum, dirID, folderName, &made);
    // A folder just made gets its spec now: the one of the missing path
    // names no folder.
    if (e == noErr) e = FSMakeFSSpec(0, 0, path, sFolderFSSpecPtr);
    if (e == noErr || e == dupFNErr) return;
  }
  delete sFolderFSSpecPtr;
  sFolderFSSpecPtr = nullptr;
  throw KorlanErr(e);
}

bool TemplateFileInfo::HasTemplateSuffix(const uint8_t* name) {
  Str255 suffix;
  GetIndString(suffix, kNamesList, kTemplateSuffix);
  // At least one character must stand before the dot. With a three-letter suffix, a name of five
  // characters gives at = 2, so name[2] must be the dot and the tail starts at name[3]; a name of
  // four is refused.
  if (!name || name[0] <= suffix[0] + 1) return false;
  const int at = name[0] - suffix[0];
  if (name[at] != '.') return false;
  uint8_t tail[256];
  tail[0] = suffix[0];
  std::memcpy(tail + 1, name + at + 1, suffix[0]);
  return ad::adnumstr_1111(tail, suffix) == 0;
}

void TemplateFileInfo::ReadTemplateFileList() {
  delete sTemplateFileArray;
  // Replaced before the folder is checked, so an early return leaves an empty list and not the
  // previous one.
  sTemplateFileArray = new ArrayOfPtrsTo<TemplateFileInfo>(true);
  if (!sFolderFSSpecPtr) return;
  const FSSpec folder = *sFolderFSSpecPtr;
  int32_t dir = 0;
  if (!GetDirIdFromParent(folder.vRefNum, folder.name, folder.parID, dir)) return;
  CreateCustomFile(folder.vRefNum, dir);
  for (int16_t index = 1;; ++index) {
    Str255 name = {0};
    // Set up afresh on each pass, because the call writes its results into the block and ioDirID
    // would no longer hold the folder.
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = folder.vRefNum;
    pb.hFileInfo.ioFDirIndex = index;
    pb.hFileInfo.ioDirID = dir;
    // Any error ends the scan; the usual one comes from asking for an index past the last entry.
    if (PBGetCatInfoSync(&pb) != noErr) break;
    if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) continue;
    if (pb.hFileInfo.ioFlFndrInfo.fdFlags & kIsInvisible) continue;
    if (HasTemplateSuffix(name)) AddTemplateFile(folder, name);
  }
}

void TemplateFileInfo::AddTemplateFile(const FSSpec& folder, const uint8_t* name) {
  uint8_t path[256] = {0};
  if (ad::adfile_4006(&folder, path, 1)) return;
  try {
    Append(path, ":");
    Append(path, name);
  } catch (KorlanErr&) {
    return;  // a path the host cannot name is no template
  }
  auto* t = new TemplateFileInfo;
  FSMakeFSSpec(0, 0, path, &t->mSpec);
  std::memcpy(t->mFullPath, path, size_t(path[0]) + 1);
  if (ad::adnumstr_1111(name, customFileStr) == 0) {
    t->mCustom = 1;
    int32_t first = 0;
    // Index 0 puts the custom file at the front, wherever the scan came across it.
    sTemplateFileArray->AddArrayItem(t, first, 0);
  } else {
    sTemplateFileArray->AddArrayItem(t);
  }
}

void TemplateFileInfo::CreateCustomFile(int16_t vRefNum, int32_t dirID) {
  FSSpec spec{};
  const OSErr e = FSMakeFSSpec(vRefNum, dirID, customFileStr, &spec);
  if (e != fnfErr) return;  // there already, or not to be made
  // The icon is set just on a file made here. A failed creation is not reported; the list then
  // simply has no custom entry.
  if (FSpCreate(&spec, FourCC("FLN3"), FourCC("TEXT"), ScriptCode(0)) == noErr)
    putfileicon(&spec, kTemplateIcons, FourCC("FLN3"), FourCC("TEXT"));
}

// --- one template ------------------------------------------------------------------

namespace {

// The size of a file through the parser library's file functions; 0 when
// it cannot be opened.
XMLFilePos FileSize(FSSpec& spec) {
  FSRef ref;
  UInt8 posix[4096];
  if (FSpMakeFSRef(&spec, &ref) || FSRefMakePath(&ref, posix, sizeof posix)) return 0;
  XERCES_CPP_NAMESPACE::TranscodeFromStr path(posix, std::strlen(reinterpret_cast<const char*>(posix)), "UTF-8");
  XERCES_CPP_NAMESPACE::FileHandle f = XERCES_CPP_NAMESPACE::XMLPlatformUtils::openFile(path.str());
  if (!f) return 0;
  const XMLFilePos size = XERCES_CPP_NAMESPACE::XMLPlatformUtils::fileSize(f);
  XERCES_CPP_NAMESPACE::XMLPlatformUtils::closeFile(f);
  return size;
}

}  // namespace

// Parses at most once with success. A failure leaves mLoaded unset and both the tree and the hints
// null, so a later call tries again.
bool TemplateFileInfo::LoadTemplateFile() {
  if (mLoaded) return true;
  SetXMLTree(nullptr);
  SetDTDHint(nullptr);
  // Turns away an empty file, such as a newly created custom one, before a reader is opened on it;
  // a file that cannot be opened also counts as size 0.
  if (FileSize(mSpec) == 0) return false;
  DocRead reader;
  if (reader.Open(U16String(mFullPath, U16String::kDefault), DocRead::kOPENF_SURPRESSERRORS)) {
    SetXMLTree(reader.MoveXMLOwnership());
    SetDTDHint(reader.MoveDTDHintOwnership());
    mLoaded = 1;
  }
  return mLoaded;
}
