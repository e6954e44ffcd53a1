// The plug-in's data kept in the host's layout objects and projects: a byte
// stream whose encoding is the same on every platform (numbers least
// significant byte first), the slug records (a 4-byte header before the
// data, older versions converted on read) and the objects whose older slugs
// were raw structures, declared for the host's byte-order swap.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"

class U16String;
struct adslugbyteswaprec;

// Slug ids and versions.
inline constexpr uint32_t MYADID = 0x566B5400;  // the cross-reference pool
inline constexpr uint32_t kXMLAttributeSlugID = 0x566B5403;
inline constexpr uint32_t kDynamicContentUpdateBoxSlugID = 0x566B5404;
inline constexpr uint32_t kXRefPoolPointerSlugID = 0x566B5405;
inline constexpr int16_t kXrefPoolSlugVersCur = 3;
inline constexpr int16_t kDynamicContentUpdateBoxSlugVersCur = 2;

#define SLUGOBJECT_SWAPALGNAME "SlugObjectSwap"
#define SLUGOBJECT_SWAPSTR "B B W"
#define U16STRING_SWAPALGNAME "U16StringSwap"
#define U16STRING_SWAPSTR "W W B B W #LW"
#define U16STRING_SWAPALGNAME1 "U16StringSwap1"
#define U16STRING_SWAPSTR1 "W B B #LW"
#define XMLATTRIBUTESLUG_SWAPALGNAME "XMLAttributeSwap"
#define XMLATTRIBUTESLUG_SWAPSTR "2L"


class Stream {
 public:
  Stream(long size, long growth);
  // Over an existing handle; a null handle gives an empty stream.
  Stream(char** handle, unsigned char owns);
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream();

  Stream& operator<<(long v);
  Stream& operator<<(short v);
  Stream& operator<<(unsigned char v);
  Stream& operator<<(const char* text);
  Stream& operator<<(const unsigned char* text);
  Stream& operator<<(char** const& handle);
  Stream& operator>>(long& v);
  Stream& operator>>(short& v);
  Stream& operator>>(unsigned char& v);
  Stream& operator>>(char*& text);
  Stream& operator>>(unsigned char*& text);
  Stream& operator>>(char**& handle);

  char** GetHandle() const { return buffer; }
  long GetPosition() const { return position; }
  void SaveBuffer(const char* data, long length);
  void LoadBuffer(char* data, long length);
  void SaveNumeric(const char* value, int size);
  void LoadNumeric(char* value, int size);
  void Resize(long by);

  static void SaveNumber(const char* value, long size, char* to);
  static void LoadNumber(const char* from, long size, char* value);
  static void SaveNumber16(const char* value, char* to);
  static void SaveNumber64(const char* value, char* to);
  static void LoadNumber16(const char* from, char* value);
  static void LoadNumber64(const char* from, char* value);

 protected:
  // A read of n bytes that would pass the end throws the stream's numeric
  // exception (a long 0) instead of reading outside the buffer.
  void NeedToRead(long n) const;
  char* Cursor() const { return *buffer + position; }

  char** buffer;
  long capacity;
  long position;
  long growth;
  unsigned char owns;
};

class KorlanStream : public Stream {
 public:
  using Stream::Stream;
  using Stream::operator<<;
  using Stream::operator>>;
  KorlanStream& operator<<(U16String& s);
  KorlanStream& operator>>(U16String& s);
};

class Serializable {
 public:
  virtual ~Serializable() = default;
  virtual Stream& Deserialize(Stream& s) = 0;
  virtual Stream& Serialize(Stream& s) const = 0;
};

// Where a slug lives.
class ISlugType {
 public:
  virtual ~ISlugType() = default;
  virtual bool HasSlug() const;
  virtual int16_t GetSlugData(unsigned char* buffer, long& length) const;
  virtual int16_t SetSlugData(const unsigned char* data, long length) const;
  virtual int16_t GetSlug(char*** handle) const;
  virtual int16_t SetSlug(char** handle) const;
  virtual bool IsValid() const = 0;
  virtual ISlugType* Clone() const = 0;

 protected:
  ISlugType(uint32_t slugId) : mSlugId(slugId) {}
  virtual int32_t Collection() const = 0;
  uint32_t mSlugId;
};

class ObjectSlugType : public ISlugType {
 public:
  ObjectSlugType(long object, uint32_t slugId) : ISlugType(slugId), mObject(object) {}
  bool IsValid() const override { return mObject != 0; }
  ISlugType* Clone() const override { return new ObjectSlugType(*this); }

 protected:
  int32_t Collection() const override;

 private:
  long mObject;
};

class ProjectSlugType : public ISlugType {
 public:
  ProjectSlugType(long project, uint32_t slugId) : ISlugType(slugId), mProject(project) {}
  bool IsValid() const override { return mProject != -1; }
  ISlugType* Clone() const override { return new ProjectSlugType(*this); }

 protected:
  int32_t Collection() const override;

 private:
  long mProject;
};

class MultiSlugType {
 public:
  explicit MultiSlugType(const ISlugType& type) : mType(type.Clone()) {}
  MultiSlugType(const MultiSlugType& other) : mType(other.mType->Clone()) {}
  MultiSlugType& operator=(const MultiSlugType& other);
  ~MultiSlugType() { delete mType; }
  bool HasSlug() const { return mType->HasSlug(); }
  int16_t GetSlug(char*** handle) const { return mType->GetSlug(handle); }
  int16_t SetSlug(char** handle) const { return mType->SetSlug(handle); }
  bool IsValid() const { return mType->IsValid(); }

 private:
  ISlugType* mType;
};

template <class Location>
class BaseSlug : public Serializable {
 public:
  BaseSlug(const Location& location, short version, signed char dataForm, char** data);
  BaseSlug(const BaseSlug&) = delete;
  BaseSlug& operator=(const BaseSlug&) = delete;
  ~BaseSlug() override;

  Stream& Deserialize(Stream& s) override { return s; }
  Stream& Serialize(Stream& s) const override { return s; }
  virtual void SwapData(char** from, char** to);
  virtual int16_t ConvertDataToVersion(char** data, char**& out, short version) = 0;

  int16_t Read();
  int16_t Write();
  int16_t SetData(char** data, signed char dataForm);
  char** GetData() const { return mData; }
  long GetDataSize() const { return mDataSize; }
  short GetVersion() const { return mVersion; }
  bool IsValid(unsigned char force) const { return (mData || force) && mLocation.IsValid(); }
  bool Contains() const { return IsValid(true) && mLocation.HasSlug(); }
  char** InsertHeader(char** data, long size);
  static char** StripHeader(char** slug, long size);
  static void SwapHeader(void* header);

 protected:
  Location mLocation;
  long mDataSize;
  uint8_t mByteOrder;
  signed char mDataForm;
  short mVersion;
  char** mData;
};

class KorlanSlug : public BaseSlug<MultiSlugType> {
 public:
  KorlanSlug(const MultiSlugType& location, short version) : BaseSlug(location, version, 1, nullptr) {}
  int16_t WriteToSlug(Stream& s);
  int16_t ConvertDataToVersion(char** data, char**& out, short version) override;
};

class ObjectSlug : public KorlanSlug {
 public:
  ObjectSlug(const long& object, const unsigned long& slugId, const short& version)
      : KorlanSlug(MultiSlugType(ObjectSlugType(object, uint32_t(slugId))), version) {}
};

class ProjectSlug : public KorlanSlug {
 public:
  ProjectSlug(const long& project, const unsigned long& slugId, const short& version)
      : KorlanSlug(MultiSlugType(ProjectSlugType(project, uint32_t(slugId))), version), mSlugId(slugId) {}
  // Moves a layout document's slug of this id (older documents kept the pool
  // there) into the project in the current form; the document's slug stays.
  int16_t MoveDocSlugToProjectSlug(const int32_t& docRef);

 private:
  unsigned long mSlugId;
};

class SlugObject {
 public:
  SlugObject() : mOwner(-1), mSlugId(0), mVersion(0) {}
  SlugObject(const long& owner, const short& version, const long& slugId)
      : mOwner(int32_t(owner)), mSlugId(int32_t(slugId)), mVersion(version) {}
  SlugObject(const SlugObject& other);
  SlugObject& operator=(const SlugObject&) = delete;
  virtual ~SlugObject() { delete[] mSwapName; }

  virtual void GetSwapInfo(char*& name, char*& description, short& swapVersion) = 0;
  // data: the whole stored slug, header first.
  virtual void SwapSlugObjectData(char* data, unsigned long length);
  virtual void SwapOldSlugObjectData(char* data, unsigned long length) = 0;

  int16_t SetupSwapInfo();
  // Host callback 121: one of the plug-in's slugs arrives in the other byte
  // order. Always 0.
  static int32_t ADSwapObjSlug(adslugbyteswaprec* record);
  const char* GetSwapName() const { return mSwapName; }
  short GetSwapVersion() const { return mSwapVersion; }

 protected:
  // 32-bit, as stored: with the two shorts they leave the last word free
  // for a derived class's first field (a tree has an attribute object for
  // every declared attribute of every element).
  int32_t mOwner;
  int32_t mSlugId;
  char* mSwapName = nullptr;
  short mVersion;
  short mSwapVersion = -1;
};
