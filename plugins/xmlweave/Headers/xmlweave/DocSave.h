// The workspace writer: a workspace into its file, with the application
// processing instruction (the document attributes, the cross-references,
// the tagging rules and the shadow tree), the data other plug-ins attached
// and the banner comments.
#pragma once

#include <cstdint>

#include "xmlweave/XMLExport.h"

class ADSaveXwsInfo;
class Doc;
class XRef;

// A four-character application tag, written as its four characters.
using AppTag = uint32_t;

class DocSave : public XMLExport {
 public:
  DocSave();
  ~DocSave() override;

  // 0 when saved, 1 otherwise; on success `encoding` receives the host
  // encoding written.
  short Save(Doc* doc, unsigned char askForFile, short& encoding, ADSaveXwsInfo* info);
  // 0 a workspace, 1 a template.
  short GetExportType() const { return IsToDocument() ? 0 : 1; }

  void WriteHeaderData() override;
  void WriteAppPI() override;
  void WriteMoreAppPI();
  void WriteXRef(XRef& xref, AppTag tag);
  void WriteXMLItem(XMLItem* item);
  void AppendBeginXMLItemInfo(U16String& text, XMLItem* item);
  void AppendEndXMLItemInfo(U16String& text, XMLItem* item);
  void WriteClientADData();

  // The piece writers, each appending to text in host encoding 52.
  static void AppendBeginAppTag(U16String& text, AppTag tag, unsigned char close);
  static void AppendEndAppTag(U16String& text, AppTag tag, unsigned char afterAttributes);
  static void AppendAppAttTag(U16String& text, AppTag tag, long value);
  static void AppendAppAttTag(U16String& text, AppTag tag, short value);
  static void AppendAppAttTag(U16String& text, AppTag tag, signed char value);
  static void AppendAppAttTag(U16String& text, AppTag tag, unsigned char value);
  static void AppendAppAttTag(U16String& text, AppTag tag, unsigned long value);
  static void AppendAppAttTag(U16String& text, AppTag tag, unsigned short value);
  static void AppendAppAttTag(U16String& text, AppTag tag, const unsigned char* pstr);
  static void AppendAppAttTag(U16String& text, AppTag tag, const U16String& value);
  // The pending text, then the name (from its script's encoding, or UTF-16),
  // then the closing quote, each through the export in progress.
  void AppendAppAttTagName(U16String& text, AppTag tag, const unsigned char* name, short script);
  void AppendAppAttTagName(U16String& text, AppTag tag, const U16String& name);
  void FlushBuffer(U16String& text);

  static constexpr AppTag Tag(const char (&s)[5]) {
    return AppTag(uint8_t(s[0])) << 24 | AppTag(uint8_t(s[1])) << 16 | AppTag(uint8_t(s[2])) << 8 | uint8_t(s[3]);
  }

 private:
  void AppendItemName(U16String& text, XMLItem* item);
  Doc* mDoc = nullptr;
};
