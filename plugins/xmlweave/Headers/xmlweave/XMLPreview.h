// The workspace's preview: the XML an export would produce, in a modal
// dialog with a read-only styled field where the markup stands out in
// bold. The export runs into a memory buffer and, through its position
// operations, records where the names fall in the text.
#pragma once

#include <cstdint>

#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/XMLExport.h"

class VEdit;

class XMLPreview : public XMLExport {
 public:
  // Options: 4 when the workspace is standalone, else 0.
  XMLPreview(XMLTree* tree, short options);
  ~XMLPreview() override;

  // Shows the dialog until it is closed.
  void ShowPreview();
  long ShowPreviewWAP(fdwapparamrec* rec);

  void BeginTagPos(U16String& name, long offset) override;
  void EndTagPos(U16String& name, long offset) override;
  void BeginAttributePos(U16String& name, long offset) override;
  void EndAttributePos(U16String& text, long offset) override;
  void SaveTagPos(U16String& name, long offset, unsigned char begin);

  // The bold stretches as pairs of start and end offsets.
  const ArrayOfPtrsTo<long>& GetOffsets() const { return offsets; }
  int16_t GetError() const { return error; }
  VEdit* GetField() const { return field; }

 private:
  void MakeText();
  void Relayout();

  VEdit* field = nullptr;
  ArrayOfPtrsTo<long> offsets{1};
  int16_t error = 0;
};
