// The dictionary engines' base layer, first half: memory areas with their
// registry, the table of open files, the message file and two number helpers.
//
// The hyphenation and spelling engines are plain functions over process-wide
// variables; each plug-in module links its own copy of this library, so the
// two engines never share a variable. Everything runs on the host's main
// thread.
//
// Mode argument of the allocator and the open functions: 0 write the message
// and fail the operation, 1 write the message and go on, 2 write nothing.
// (Mode 0 once ended the process; the engines now fail the call instead.)
#pragma once

#include <cstdint>
#include <cstdio>

namespace dict {

// Memory registry.
inline constexpr int kRamSlots = 100;
extern char NULV;              // the single NUL byte that NULP points at
extern char* const NULP;       // marks a free registry slot or an absent table
extern char* ramptr[kRamSlots];
extern int ramsw;              // 1 once the registry holds NULP in every free slot
extern int32_t tmem;           // bytes handed out since the last DHFREEAL
extern char* ptr;              // area just allocated; the area DHMALL(…, 0, …) frees
extern char* tbptr;            // last byte of that area

// File table. Handles 0-49 are descriptor files, 50-99 stream files.
inline constexpr int kFileEntries = 100;
inline constexpr int kFilesPerKind = 50;
extern int32_t filix[kFileEntries];  // -1 free, else index within its kind; -9 in [0]: not set up
extern int hfilop[kFilesPerKind];
extern FILE* sfilop[kFilesPerKind];
extern int oflag;                    // descriptor flags of the next open
extern char flarr[3];                // stream mode of the next open
extern int pmod;                     // 2: created files are the owner's to read and write (0600)

// Path buffers: a prefix and name that do not fit exword are refused, never cut.
inline constexpr int kExwordSize = 180;
inline constexpr int kDhpathSize = 180;
extern char exword[kExwordSize];     // full path of the file being opened
extern char dhpath[kDhpathSize];     // prefix of every relative file name

// Messages.
extern const char* const dmess;      // "dmessage", in the working folder
extern const char dherrm[5][35];
extern int32_t error;                // error class: 1 open, 2 memory, 3 checksum
extern int32_t rc;                   // side result of the engines
inline constexpr int kRbufSize = 256;
extern char rbuf[kRbufSize];         // line buffer of the messages and the table readers

// size > 0: exactly that size; size < 0: 39,500 bytes, or less in steps of
// 500 down to 30,000; size 0: frees the registered area at ptr. 0, or -1
// when nothing could be allocated (message code 1 in the caller's mode).
int DHMALL(const char* caller, int32_t size, int mode);
void DHFREEAL();

// Open flags: 0x02 read, 0x04 write, 0x08/0x10 read and write, 0x20 create,
// 0x40 truncate, 0x80 append (later bits win).
int DHOPREP(int first, const char* name, int flags);
int DHOPEN(const char* caller, const char* name, int flags, int mode);
int DHFOPEN(const char* caller, const char* name, int flags, int mode);
int DHCLOSE(int h);
int DHCLOSAL();
int DHDELET(const char* name);
int32_t DHSETFP(int h, int32_t offset, int origin);
// Descriptor files: up to size bytes (0 at end, -1 on error). Stream files:
// one text line without its line end, at most size - 1 characters kept and
// the rest of the line dropped; -1 when the file ended before any character.
int32_t DHREAD(int h, void* buffer, int32_t size);
int32_t DHWRITE(int h, const void* data, int32_t length);
// Size of the file at path (as given, no prefix), or -1.
int64_t DHSTAT(const char* path);

int DHERROR(const char* name, const char* text, int code, int mode);
// Writes 0-99 as two digits and 100-999 as three, without a NUL; -1 for
// anything else (nothing written).
int DHHYNX(char* destination, int n);
int DHSSCAN(const char* text, int count);

}  // namespace dict
