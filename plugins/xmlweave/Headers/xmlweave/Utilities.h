// Utilities of the XML plug-in: checks of text typed for XML processing
// instructions, CDATA sections and comments; script and encoding look-ups;
// file helpers; the export file-name suffixes; and wrappers over the XML
// library's zero-terminated UTF-16 strings.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstdint>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacTypes.h"

class U16String;

// The two export file-name suffixes (length-byte strings of at most 4
// characters); slot 0 is the default.
extern uint8_t expFileType[2][5];

// The text is the handle's whole contents. The content checks show the busy
// cursor while they scan (adcursor 427 with -1, then 0 on every path).
uint8_t ValidatePITarget(Handle text);
uint8_t ValidatePIContent(Handle text);
uint8_t ValidateCDATAContent(Handle text);
uint8_t ValidateCommentContent(Handle text);

// The encoding code of a font: the remapping table's code for its name, 53
// for "ZapfDingbats", else the Script Manager's script; 0 for a font the
// host does not know.
int16_t USFontToScript(int16_t font);
int16_t GetCurScript();
// The script of one UTF-16 character through the host's conversion (single
// function 5130); answers its result code.
int16_t GetScript(const uint16_t* ch, int16_t* script);
// The text's bytes in the default encoding. The same few texts are asked
// for again and again (the names of a document's elements, its attributes'
// defaults): conversions are kept, each found again by the text it was made
// from. The answer holds until the next call.
const std::string& DefaultEncodingBytes(const U16String& text);
// A new[] 256-byte length-byte buffer: the length-prefixed UTF-16 string in
// the encoding of its first character's script (52 when none is found),
// byte 0 the converted length (at most 255 bytes kept). Throws as
// U16String::ConvertToEncoding does.
uint8_t* GetElemName(const uint16_t* lpU16);
uint8_t* GetEncString(const uint16_t* lpU16);
int32_t CountChars(const void* text, int32_t count, int16_t encoding);
int32_t VerticalScrollWidth(int32_t variant);
void MyGetMouse(Point* pt, uint8_t global, void* unused);

// Opens the data fork for reading and writing and proves it can be written
// (rewriting its first byte, dates and Finder information kept); 0 with the
// file open, or the first error with the file closed.
OSErr OpenRWAndCheckVLock(const FSSpec* spec, int16_t* refNum);
// The first visible folder of that name directly inside the parent.
bool GetDirIdFromParent(int16_t vRefNum, const uint8_t* name, int32_t parentID, int32_t& dirID);
// Keeps what follows the last ':' or '\' of a length-byte path.
void myextractflname(uint8_t* path);
// Slot 0 from list 21000 + langid item 6, slot 1 from list 20000 item 7.
void StoreFileTypeExtension();

XMLSize_t WIDELEN(const XMLCh* s);
int WIDECMP(const XMLCh* a, const XMLCh* b);
void WIDECPY(XMLCh* dst, const XMLCh* src);
int32_t THEABS(int32_t v);
