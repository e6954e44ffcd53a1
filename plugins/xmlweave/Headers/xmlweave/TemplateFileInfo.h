// The workspace templates: XML workspace files in the plug-in's template
// folder (host folder, templates folder, language folder), one of them the
// custom template, an empty file the plug-in makes and fills with a
// skeleton of the DTD the user picks.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"
#include "support/ArrayOfPtrsTo.h"

class DTDHint;
class XMLTree;

class TemplateFileInfo {
 public:
  TemplateFileInfo() = default;
  TemplateFileInfo(const TemplateFileInfo&) = delete;
  TemplateFileInfo& operator=(const TemplateFileInfo&) = delete;
  ~TemplateFileInfo();

  FSSpec* GetFSSpec() { return &mSpec; }
  const uint8_t* GetFullPath() const { return mFullPath; }
  bool IsCustom() const { return mCustom; }
  bool IsLoaded() const { return mLoaded; }
  XMLTree* GetXMLTree() const { return mTree; }
  // Deletes the old tree with its DTD.
  void SetXMLTree(XMLTree* tree);
  DTDHint* GetDTDHint() const { return mHints; }
  void SetDTDHint(DTDHint* hints);

  // Reads the file once; the loaded flag. An empty file never loads.
  bool LoadTemplateFile();

  // Setup and take-down of the class-wide state.
  static void InitTemplateFileInfo();
  static void DeinitTemplateFileInfo();
  // Makes the folders that are missing and points the folder spec at the
  // language folder; throws KorlanErr with a file system error.
  static void CheckTemplateFolder();
  static void CheckAndCreateTemplateDirectory(const uint8_t* path, const uint8_t* folderName, int16_t vRefNum,
                                              int32_t dirID);
  static void ReadTemplateFileList();
  // Whether a file name ends with a period and the template suffix.
  static bool HasTemplateSuffix(const uint8_t* name);
  static void AddTemplateFile(const FSSpec& folder, const uint8_t* name);
  static void CreateCustomFile(int16_t vRefNum, int32_t dirID);
  // The string of the language folder's list for a menu language.
  static int16_t LanguageFolderIndex(int16_t menuLanguage);

  static ArrayOfPtrsTo<TemplateFileInfo>* GetFileList() { return sTemplateFileArray; }
  static FSSpec* GetTemplateFolderFSSpec() { return sFolderFSSpecPtr; }
  static const uint8_t* GetCustomFileName() { return customFileStr; }

  static ArrayOfPtrsTo<TemplateFileInfo>* sTemplateFileArray;
  static FSSpec* sFolderFSSpecPtr;
  static uint8_t customFileStr[256];

 private:
  FSSpec mSpec{};
  uint8_t mFullPath[256] = {0};
  uint8_t mCustom = 0;
  uint8_t mLoaded = 0;
  XMLTree* mTree = nullptr;
  DTDHint* mHints = nullptr;
};

// The language folders' names, chosen by the host's menu language (no
// language offset).
inline constexpr int16_t kTemplateLanguageFolders = 20400;
