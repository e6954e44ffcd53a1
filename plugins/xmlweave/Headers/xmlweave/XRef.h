// Cross-references between workspaces and layout projects: a reference is
// a UUID with a type, a path, a data word and a valid flag; a pool holds an
// own reference and the external ones in registration order (content links
// store indexes into that order, so it only grows).
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "support/ArrayOfPtrsTo.h"
#include "support/U16String.h"
#include "support/VuuId.h"
#include "xmlweave/Slugs.h"

#define VUUID_SWAPALGNAME "VUUIDSwap"
#define VUUID_SWAPSTR "L 2W 2B 6B L"
#define XREF_SWAPALGNAME "XRefSwap"
#define XREF_SWAPSTR "L 'VUUIDSwap' B W L 'U16StringSwap' L"
#define XREF_SWAPALGNAME1 "XRefSwap1"
#define XREF_SWAPSTR1 "L 'VUUIDSwap' B W L 'U16StringSwap1' L"
#define XREFPOOL_SWAPALGNAME1 "XRefPoolSwap1"
#define XREFPOOL_SWAPSTR1 "3L #L'XRefSwap1'"
#define XREFPOOL_SWAPALGNAME "XRefPoolSwap"
#define XREFPOOL_SWAPSTR "L #L'XRefSwap'"

enum : short { kXRefWorkspace = 3, kXRefProject = 4 };

class XRef : public Serializable {
 public:
  XRef();
  explicit XRef(const VuuId& id);
  XRef(const XRef& other);
  XRef& operator=(const XRef&) = delete;
  ~XRef() override;

  Stream& Deserialize(Stream& s) override { return s; }
  Stream& Serialize(Stream& s) const override { return s; }
  virtual int16_t Update(const XRef& other);

  // The version-3 stream form. The data word of a workspace reference is an
  // address of this run: it is written as 0 and read as 0.
  KorlanStream& Serialize(KorlanStream& s) const;
  KorlanStream& Deserialize(KorlanStream& s);
  // One reference block of an older pool body, written in the version-3
  // form (valid 0); disposes the block. False when the block is too short.
  bool HandleToStream(char** block, KorlanStream& s);

  const VuuId& GetVuuid() const { return uuid; }
  uint8_t GetValid() const { return valid; }
  void SetValid(unsigned char v) { valid = v; }
  short GetType() const { return short(type & 0xFF); }
  void SetType(short t) { type = t; }
  long GetData() const { return data; }
  void SetData(long d) { data = d; }
  U16String* GetPath() const { return path; }
  void SetPath(U16String& p);
  void SetPath(unsigned char* p);

 private:
  VuuId uuid;
  uint8_t valid = 0;
  short type = 0;
  U16String* path = nullptr;
  long data = 0;
  short version = 3;
};

class XRefPool {
 public:
  XRefPool() : externals(1) {}
  XRefPool(const XRefPool&) = delete;
  XRefPool& operator=(const XRefPool&) = delete;
  virtual ~XRefPool();

  virtual XRef* RegisterSelf(const XRef& ref);
  virtual XRef* RegisterExternal(const XRef& ref);
  virtual XRef* RegisterExternal(const XRef& ref, long& index);
  virtual void RegisterPool(const XRefPool& other);
  virtual XRef* XRefFromVuuid(const VuuId& id);
  virtual XRef* XRefFromTypeAndData(short type, long data);
  virtual XRef* XRefFromIndex(long index);
  virtual long IndexFromXRef(const XRef& ref);

  XRef* GetSelf() const { return self; }
  XRef* GetFirstExternal() { return externals.GetFirst(); }
  XRef* GetNextExternal() { return externals.GetNext(); }
  long GetExternalReferenceCount() const { return externals.CountArrayItems(); }

  KorlanStream& Serialize(KorlanStream& s) const;
  KorlanStream& Deserialize(KorlanStream& s);
  // Writes the version-3 form of an older pool body (versions 1 and 2);
  // with a header, the body may come in the other byte order. A block
  // running past the body ends the conversion; what was read is kept.
  static void HandleToStream(char** body, KorlanStream& s, unsigned char hasHeader);
  // The swap descriptions of older pool bodies.
  static int16_t RegisterSwapDescriptions();

 private:
  short poolVersion = 3;
  XRef* self = nullptr;
  mutable ArrayOfPtrsTo<XRef> externals;
};
