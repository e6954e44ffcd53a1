// The XML writer: an XML tree as XML text into a memory buffer or a file,
// in UTF-8, UTF-16 (big-endian, with its byte-order mark) or Shift_JIS: the
// declaration, what stands before the root, the DOCTYPE with the DTD
// written out, and the body with its text escaped and converted run by run.
// Subclasses add the application data and record where names fall.
#pragma once

#include <cstdint>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "support/U16String.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/VHandle.h"
#include "xmlweave/WAPCB.h"
#include "xmlweave/XMLTree.h"

class Doc;

class XMLExport : public WAPCB {
 public:
  enum : uint16_t { kDstUndefined = 0, kDstBuffer = 1, kDstDisk = 2, kDstDocument = 4 };
  enum : int16_t { kOptDocTypeOnly = 1, kOptCustomTemplate = 2, kOptStandalone = 4, kOptNoAppData = 16 };

  XMLExport(XMLTree* tree, short encoding, short options, unsigned char clientBuffer, long doc);
  XMLExport(const XMLExport&) = delete;
  XMLExport& operator=(const XMLExport&) = delete;
  virtual ~XMLExport();

  virtual int16_t GetFileRefNum() { return fileRefNum; }
  virtual void ExportStart() {}
  virtual void WriteHeaderData() {}
  virtual void WriteAppPI() {}
  virtual void BeginTagPos(U16String&, long) {}
  virtual void EndTagPos(U16String&, long) {}
  virtual void BeginAttributePos(U16String&, long) {}
  virtual void EndAttributePos(U16String&, long) {}

  // The export in a new handle ending with one zero byte (the caller's);
  // 0 on failure, which is reported.
  Handle GetExportHandle();
  // The export into a file: the one given, or the one the save dialog with
  // the XML pane chooses (proposing `name`). False on success; true on
  // failure (reported) or when the dialog was cancelled.
  bool DoExport(int32_t* file, const U16String* name);
  // Whether the last DoExport ended because the dialog was cancelled.
  bool WasCancelled() const { return cancelled; }
  // The XML pane's dialog procedure.
  long SaveHook(fdwapparamrec* rec);

  // The pieces of the export.
  void WriteXMLHeader();
  void WriteBeforeCommentPI();
  void ScanTag(XMLItem* item);
  void WriteBeginTag(XMLItem* item);
  void WriteEndTag(XMLItem* item);
  void WriteAttributes(XMLItem* item);
  void WriteTagContent(XMLItem* item);

  // The DTD writer.
  void WriteDocTypeDecl();
  void WriteDTDDecls();
  void WriteElementDecl(DTDElement* element);
  void AppendContentParticle(U16String& text, DTDItem* item);
  void WriteAttlistDecl(DTDElement* element);
  void AppendAttDef(U16String& text, DTDAttribute* attribute);
  void WriteNotationDecl(NDecl* notation);
  void WriteGEDecl(GDecl* entity);
  void WritePEDecl(PDecl* entity);
  // Whether this export writes the element's declarations into its
  // internal subset.
  bool DeclaresInternally(const DTDElement* element) const;

  // Text output; convert set: from the source encoding to the target.
  void WriteBuffer(const void* text, long length, unsigned char convert, short script, unsigned char isUTF16,
                   short encoding);
  void WriteBuffer(U16String& text, unsigned char convert);
  void WriteU16StrBuff(const U16String& text, unsigned char convert, unsigned char isUTF16);
  void WriteBuff(const unsigned char* text, long length, short script);
  static void AppendEOL(U16String& text);

  bool IsToBuffer() const { return destination & kDstBuffer; }
  bool IsToDisk() const { return destination & kDstDisk; }
  bool IsToDocument() const { return destination & kDstDocument; }
  bool IsToTemplate() const { return !(destination & kDstDocument) || (options & kOptCustomTemplate); }
  bool IsToCustomTemplate() const { return options & kOptCustomTemplate; }
  long GetCurCharOffset() const { return curCharOffset; }
  int16_t GetEncodingReservedIndex() const { return int16_t(7 + encodingPopup); }
  void SetDestination(uint16_t d) { destination = d; }
  uint16_t GetDestination() const { return destination; }
  short GetEncodingPopup() const { return encodingPopup; }
  // The host encoding the text goes out in.
  short GetTargetEncoding() const { return clientBuffer ? short(121) : SaveAsFileTypePop2TnTEncoding(encodingPopup); }

  static short TnTEncoding2SaveAsFileTypePop(short encoding);
  static short SaveAsFileTypePop2TnTEncoding(long popup);
  static void SetDstFromSaveAsFileTypePop(long popup, unsigned short& destination);
  static short GetFileTypePopSelFromDst(short destination);
  static void GetExtension(unsigned char* name, unsigned char* extension);
  static bool IsExpFileTypeExtension(unsigned char* extension);
  static void GetXMLReserved();
  static const char* Reserved(int index) { return sReserved[index - 1]; }
  static XMLExport* GetXMLExportPtr() { return thisOne; }
  // The workspace exported, null when the export is not a workspace's.
  Doc* ExportDoc() const { return reinterpret_cast<Doc*>(doc); }

  // Escapes 8-bit text in place; whether anything changed.
  static bool ConvertContent(char** text, short font);
  static void ReplaceBytes(char** handle, long from, long to, const unsigned char* bytes, long length);
  // The bytes of `count` characters of two-byte-script text (at most length).
  static long CharCount2ByteLen(const unsigned char* text, long length, long count, short script);

  static XMLExport* thisOne;
  // The pane's remembered check-box state and its first-time flag.
  static uint8_t sSavedCheck;
  static uint8_t sFirstTime;
  static char sReserved[9][32];
  static uint8_t sXMLReservedWordsLoaded;
  static const uint8_t sNewLine[2];

 protected:
  void WriteLineBreak() { WriteBuffer(sNewLine + 1, 1, 1, 0, 0, 52); }
  void WriteText(const std::string& bytes) { WriteBuffer(bytes.data(), long(bytes.size()), 1, 0, 0, 52); }
  void WriteName(const U16String* name) {
    if (name) WriteU16StrBuff(*name, 1, name->GetEncoding() == U16String::kUTF16);
  }
  void WriteEscaped(Handle copy, short font, short script, bool throughUTF16);

  uint16_t destination = kDstUndefined;
  int32_t fileInfo = 0;
  XMLTree* tree;
  U16String* path = nullptr;
  int16_t options;
  long curCharOffset = 0;
  int16_t fileRefNum = 0;
  short encodingPopup;
  long doc;
  unsigned char clientBuffer;
  VHandle* buffer = nullptr;
  int16_t depth = 0;
  uint8_t inText = 0;
  uint8_t lastWasEnd = 0;
  uint16_t targetBits = 0;

 private:
  void ExportSequence();
  // File output goes out in large writes.
  void FlushFile();
  std::string filePending;
  bool cancelled = false;
};

// The save dialog's XML pane: the tab (callback base + 9) and the size of a
// dialog resource as 0, 0, height, width (3 and an empty rectangle when the
// resource is missing).
int32_t addsavexmltab_cb(void* record);
int32_t GetDialogResDimension(long id, Rect* rect);
struct adsetuprec;
void RegisterSaveDialogCallbacks(adsetuprec* record);
