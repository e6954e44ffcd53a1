// The global cross-reference pool: the references of every open workspace
// and layout project, and the handler of the file and project callbacks
// that keep each project's own pool with the project. A project's pool is
// reached through the project's slug 0x566B5405, which holds a key into the
// table of live project pools (never an address).
#pragma once

#include <cstdint>

#include "xmlweave/CBList.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/XRef.h"

class GlobalXRefPool : public XRefPool,
                       public OpenFile,
                       public CreateProject,
                       public OpenProject,
                       public CloseProject,
                       public ProjectSavePrep,
                       public ProjectSaveComplete,
                       public FileOp,
                       public SlugObject {
 public:
  GlobalXRefPool();
  ~GlobalXRefPool() override;

  int32_t ADOpenFile(adopenrec* record) override;
  int32_t KorlanADCreateProject(ADProjectCreateRec* record) override;
  int32_t KorlanADOpenProject(adProjectOpenRec* record) override;
  int32_t KorlanADCloseProject(adProjectCloseRec* record) override;
  int32_t ADProjectSavePrep(adProjectSavePrepRec* record) override;
  int32_t ADProjectSaveComplete(adProjectSaveCompleteRec* record) override;
  int32_t ADRevertOperation(adfileoprec* record) override;
  virtual int16_t UpdateXRefToFolianProject(short docNumber);
  void GetSwapInfo(char*& name, char*& description, short& swapVersion) override;
  void SwapOldSlugObjectData(char* data, unsigned long length) override;

  void CreateSelfXRef();
  // -1: the current project. Null for no project, the clipboard document or
  // a library.
  static XRefPool* GetXRefPoolPointerFromFolianProj(long project);
  // Makes the pool the current project's (a pool it held before is freed).
  static int16_t SetXRefPoolPointerToFolianProj(const XRefPool* pool);

  uint8_t GetCopyFlag() const { return mCopyFlag; }
  Handle GetSavedPointerSlug() const { return mSavedPointerSlug; }

  static GlobalXRefPool* thisOne;

 private:
  Handle mSavedPointerSlug = nullptr;
  uint8_t mCopyFlag = 0;
};
