// The host's layout DOM as the plug-in reads it: the host's DOM strings,
// its number formatting, and the walks from a picture box to its picture's
// element and its own element, whose attributes fill a "vfl:picture" item.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <cstdint>

#include "glue/ADRecords.h"

class Doc;
class XMLItem;

namespace DOMAD {

// A host DOM string, disposed with the object. Every nonzero host answer is
// thrown as that error number (a long).
class VFString {
 public:
  VFString() = default;  // no string
  explicit VFString(const char* text, long length = -1);
  explicit VFString(const XMLCh* text, long length = -1);
  explicit VFString(const wchar_t* text, long length = -1);
  VFString(const VFString& other);
  VFString& operator=(const VFString& other);
  ~VFString();

  long GetLength() const;
  // The host's forms, valid while this string lives.
  const char* GetUChar() const;
  const XMLCh* GetUChar16() const;
  long Compare(const VFString& other) const;  // 0 when equal
  bool operator==(const VFString& other) const { return Compare(other) == 0; }
  bool operator!=(const VFString& other) const { return Compare(other) != 0; }
  VFString operator+(const VFString& other) const;
  bool IsEmpty() const { return !string || GetLength() == 0; }
  // Disposes of the string now (none after).
  void Release();

 private:
  ADWord string = 0;
};

}  // namespace DOMAD

namespace AD {

// The host's string functions, bound at setup (BindVFStringFunction).
extern int32_t (*VFStringCreateUChar)(const uint8_t*, int32_t, ADWord*);
extern int32_t (*VFStringCreateUChar16)(const uint16_t*, int32_t, ADWord*);
extern int32_t (*VFStringCreateUChar32)(const wchar_t*, int32_t, ADWord*);
extern int32_t (*VFStringDuplicate)(ADWord, ADWord*);
extern int32_t (*VFStringDispose)(ADWord);
extern int32_t (*VFStringAppend)(ADWord, ADWord, ADWord*);
extern int32_t (*VFStringGetLength)(ADWord, int32_t*);
extern int32_t (*VFStringGetUChar)(ADWord, const uint8_t**);
extern int32_t (*VFStringGetUChar16)(ADWord, const uint16_t**);
extern int32_t (*VFStringCompare)(ADWord, ADWord, int32_t*);
extern int32_t (*TypeConversion)(int32_t, int32_t, wchar_t*, int32_t);
// The single host functions behind them, in the order above.
inline constexpr int kVFStringFunctions = 11;
extern const ADWord kVFStringFunctionIds[kVFStringFunctions];
// Binds function `index` to the word the host handed out (0: unbound, and a
// call throws paramErr).
void BindVFStringFunction(int index, ADWord word);

// A key the host registers by name: -1 until registered.
struct RegStringKey {
  long keyID = -1;
  DOMAD::VFString name;
  void Release() {
    keyID = -1;
    name.Release();
  }
};
inline constexpr int kStringKeys = 27;
extern RegStringKey sStringKeys[kStringKeys];
extern RegStringKey& NULL_KEY;
extern RegStringKey& CAPTURING_PHASE_KEY;
extern RegStringKey& BUBBLING_PHASE_KEY;
extern RegStringKey& AT_TARGET_KEY;
// Back to (-1, no string), at unload.
void ReleaseStringKeys();

// A number as the host writes it for a conversion code.
DOMAD::VFString FixedToString(long code, long value);

}  // namespace AD

namespace domImpl {
// The host's own element class, which answers a tag-name search itself.
class ElementImpl : public XERCES_CPP_NAMESPACE::DOMElement {
 public:
  virtual XERCES_CPP_NAMESPACE::DOMElement* getElementByTagName(const XMLCh* name) const = 0;
};
}  // namespace domImpl

// The first descendant element with that tag name, or null.
XERCES_CPP_NAMESPACE::DOMElement* getElementByTagName(XERCES_CPP_NAMESPACE::DOMElement* element, const XMLCh* name);

class KorlanDOMUtilities {
 public:
  using DOMElement = XERCES_CPP_NAMESPACE::DOMElement;

  static const char* const STRING_PICTURE;    // "vfl:picture"
  static const char* const STRING_CONTAINER;  // "container"

  // The host DOM document, found once and kept.
  class VFLDOMDoc {
   public:
    static XERCES_CPP_NAMESPACE::DOMDocument* GetDOMDocument();
    static void GetDocumentElement(DOMElement*& element);
    // The document stays the host's, which ends it with the plug-in: the
    // plug-in's end forgets it, so that a plug-in started again asks anew.
    static void Forget() { m_domDocPtr = nullptr; }

   private:
    static inline XERCES_CPP_NAMESPACE::DOMDocument* m_domDocPtr = nullptr;
  };

  static DOMElement* GetElementByTagName(DOMElement* element, const char* name);
  // The first child element whose attribute equals the value; null for a null parent.
  static DOMElement* GetChildElement(DOMElement* parent, const XMLCh* name, const XMLCh* value);
  // "layout,spread,box"; empty when the host cannot place the box.
  static DOMAD::VFString GetItemIDForPictureBox(long box);
  static DOMElement* GetPictureElementAttrXML(long box);
  static DOMElement* GetPictureBoxAttrXML(long box);
  static bool IsPictureElementAsChildAllowed(XMLItem* item);
  static void ApplyAttributes(XMLItem* item, DOMElement* element, Doc* doc);
  static void TraverseAndApplyAttributes(XMLItem* item, DOMElement* element, Doc* doc, long box);
  static void InsertTagsForPictureElement(XMLItem* item, long box, Doc* doc);
  // Releases an element a walk handed back when it is the caller's: one the
  // host's tree does not hold.
  static void Release(DOMElement* element);
};
