// The compound-file library: structured storage over the published compound
// file format (version 3, 512-byte sectors), as OLE.CARBON.Shared offers it
// to the Word filter. Both the library and its callers compile this header.
//
// - Results are 32-bit: 0 (S_OK) or 1 (S_FALSE) for success, the negative
//   storage error codes below for failure. Nothing throws across the API.
// - Names of streams and files are zero-terminated Mac Roman strings; in the
//   file they are UTF-16 (the control characters 1 and 5 that begin
//   "\x01CompObj" and "\x05SummaryInformation" are kept as they are).
// - Only the root storage holds streams here; a file read may have deeper
//   storages, which are checked but not offered.
// - A file read is untrusted: every sector number, chain, directory link and
//   size is checked against the file when it is opened, and a damaged file
//   answers STG_E_DOCFILECORRUPT (or STG_E_INVALIDHEADER for its header).
// - A transacted storage reaches its file only at Commit; a direct one also
//   when it is released. Releasing a storage reverts the streams still open
//   in it (STG_E_REVERTED).
#pragma once

#include <cstdint>

#define OLE_API extern "C" __attribute__((visibility("default")))

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;

inline constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
inline constexpr HRESULT STG_E_FILENOTFOUND = HRESULT(0x80030002);
inline constexpr HRESULT STG_E_PATHNOTFOUND = HRESULT(0x80030003);
inline constexpr HRESULT STG_E_ACCESSDENIED = HRESULT(0x80030005);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = HRESULT(0x80030008);
inline constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009);
inline constexpr HRESULT STG_E_WRITEFAULT = HRESULT(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = HRESULT(0x8003001E);
inline constexpr HRESULT STG_E_FILEALREADYEXISTS = HRESULT(0x80030050);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = HRESULT(0x80030057);
inline constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);
inline constexpr HRESULT STG_E_INVALIDHEADER = HRESULT(0x800300FB);
inline constexpr HRESULT STG_E_INVALIDNAME = HRESULT(0x800300FC);
inline constexpr HRESULT STG_E_INVALIDFLAG = HRESULT(0x800300FF);
inline constexpr HRESULT STG_E_REVERTED = HRESULT(0x80030102);
inline constexpr HRESULT STG_E_DOCFILECORRUPT = HRESULT(0x80030109);

// Mode flags.
inline constexpr uint32_t STGM_READ = 0x00000000;
inline constexpr uint32_t STGM_WRITE = 0x00000001;
inline constexpr uint32_t STGM_READWRITE = 0x00000002;
inline constexpr uint32_t STGM_SHARE_DENY_NONE = 0x00000040;
inline constexpr uint32_t STGM_SHARE_DENY_READ = 0x00000030;
inline constexpr uint32_t STGM_SHARE_DENY_WRITE = 0x00000020;
inline constexpr uint32_t STGM_SHARE_EXCLUSIVE = 0x00000010;
inline constexpr uint32_t STGM_CREATE = 0x00001000;
inline constexpr uint32_t STGM_TRANSACTED = 0x00010000;
inline constexpr uint32_t STGM_PRIORITY = 0x00040000;

// Seek origins.
inline constexpr uint32_t STREAM_SEEK_SET = 0;
inline constexpr uint32_t STREAM_SEEK_CUR = 1;
inline constexpr uint32_t STREAM_SEEK_END = 2;

class IStream {
 public:
  // Answers the references left; the stream goes at 0.
  virtual uint32_t Release() = 0;
  // A short read at the end answers S_OK with the count in *read; without a
  // count to report it, STG_E_READFAULT (the caller could not tell).
  virtual HRESULT Read(void* buffer, uint32_t count, uint32_t* read) = 0;
  // Writing past the end zero-fills the gap.
  virtual HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) = 0;
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
  virtual HRESULT Commit(uint32_t flags) = 0;

 protected:
  virtual ~IStream() = default;
};

class IStorage {
 public:
  virtual uint32_t Release() = 0;
  // reserved1 and reserved2 must be 0; STGM_CREATE replaces a stream of that
  // name, else it answers STG_E_FILEALREADYEXISTS.
  virtual HRESULT CreateStream(const char* name, uint32_t mode, uint32_t reserved1,
                               uint32_t reserved2, IStream** stream) = 0;
  // reserved1 must be null and reserved2 0.
  virtual HRESULT OpenStream(const char* name, void* reserved1, uint32_t mode,
                             uint32_t reserved2, IStream** stream) = 0;
  virtual HRESULT Commit(uint32_t flags) = 0;

 protected:
  virtual ~IStorage() = default;
};

// S_OK the first time, S_FALSE when already initialised.
OLE_API HRESULT CoInitialize(void* reserved);
OLE_API void CoUninitialize();
// S_OK for a compound file, S_FALSE for another file, negative when the file
// cannot be read (STG_E_FILENOTFOUND when it is missing).
OLE_API HRESULT StgIsStorageFile(const char* path);
// Opens a compound file for reading (a POSIX path, or a full HFS path of a
// mounted volume); priority and exclude must be null and reserved 0.
OLE_API HRESULT StgOpenStorage(const char* path, IStorage* priority, uint32_t mode,
                               char** exclude, uint32_t reserved, IStorage** storage);
// Makes a new compound file named name in the folder dirID of volume
// vRefNum, with that Finder creator and type; STGM_CREATE replaces a file
// already there.
OLE_API HRESULT StgCreateDocfileMac(const char* name, int16_t vRefNum, int32_t dirID,
                                    uint32_t creator, uint32_t type, uint32_t mode,
                                    uint32_t reserved, IStorage** storage);
