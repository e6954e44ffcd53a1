/*
 * Reads a host file through a reader record whose work is all done by one handler. The two open
 * functions fill an s_logfilerec and store disklogfile_handler in it; the logfile_ calls then pack
 * an operation number and an argument into a logfileoprec and pass it on. The record keeps both
 * the position asked for and the one the file stands at, so a seek touches the file only at the
 * next read. Closing through the handler frees the record, so the pointer is dead afterwards.
 */
#include "colormatch/LogFile.h"

#include <algorithm>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"

namespace {

constexpr OSType kMagic = FourCC("lfil"), kDisk = FourCC("disk"), kXio = FourCC("xiol");

s_logfilerec* NewReader() {
  auto* r = reinterpret_cast<s_logfilerec*>(NewPtrClear(Size(sizeof(s_logfilerec))));
  if (r) r->magic = kMagic;
  return r;
}

int32_t Call(s_logfilerec* reader, int32_t operation, int32_t argument, void* buffer, int32_t* result) {
  logfileoprec op;
  ad::admemory_1028(&op, int32_t(sizeof op));
  op.operation = operation;
  op.argument = argument;
  op.buffer = buffer;
  const int32_t e = logfile_callhandler(reader, &op);
  if (result) *result = op.result;
  return e;
}

}  // namespace

int32_t disklogfile_open(ConstStr255Param path, const FSSpec*, s_logfilerec** out) {
  if (!out) return 1;
  *out = nullptr;
  if (!path) return 1;
  s_logfilerec* r = NewReader();
  if (!r) return 3;
  *out = r;
  // The reader is already in *out here, so a failure with 4 still hands back a record without a
  // handler, which the caller must pass to logfile_close to free.
  xioopenrec open{};
  open.size = kXioOpenRecSize;
  open.mode = 1;
  open.zero = 0;
  FSMakeFSSpec(0, 0, path, &open.spec);
  Handle file = nullptr;
  if (ad::adxio_4088(&open, &file) || !file) return 4;
  if (ad::adxio_4093(file, 1)) {
    // Not left open behind a reader that answers 1 to everything, nor kept
    // by the host.
    ad::adxio_4098(file);
    ad::adxio_4090(file);
    return 4;
  }
  r->handler = disklogfile_handler;
  r->file = file;
  r->kind = kDisk;
  ad::adxio_4097(file, &r->length);
  return 0;
}

int32_t XioLogfile_open(Handle file, s_logfilerec** out) {
  if (!out) return 1;
  *out = nullptr;
  s_logfilerec* r = NewReader();
  if (!r) return 3;
  r->handler = disklogfile_handler;
  r->file = file;
  r->kind = kXio;
  // The caller's file may stand anywhere, so its place is kept for closing to restore. On failure
  // the record is freed and *out stays null.
  if (ad::adxio_4096(file, &r->start)) {
    DisposePtr(reinterpret_cast<Ptr>(r));
    return 1;
  }
  r->filePosition = r->start;
  ad::adxio_4097(file, &r->length);
  *out = r;
  return 0;
}

int32_t logfile_setposabsolute(s_logfilerec* reader, int32_t pos) { return Call(reader, 301, pos, nullptr, nullptr); }

int32_t logfile_readdata(s_logfilerec* reader, int32_t count, void* buffer, int32_t* got) {
  int32_t n = 0;
  const int32_t e = Call(reader, 400, count, buffer, &n);
  if (got) *got = n;
  return e;
}

int32_t logfile_close(s_logfilerec* reader) {
  // A reader that failed to open still answers 1, but is freed: nothing
  // else could ever free it.
  if (reader && reader->magic == kMagic && !reader->handler) {
    reader->magic = 0;
    DisposePtr(reinterpret_cast<Ptr>(reader));
    return 1;
  }
  return Call(reader, 101, 0, nullptr, nullptr);
}

int32_t logfile_callhandler(s_logfilerec* reader, logfileoprec* op) {
  if (!reader || reader->magic != kMagic || !reader->handler) return 1;
  return reader->handler(reader, op);
}

int32_t disklogfile_handler(s_logfilerec* r, logfileoprec* op) {
  if (!r || !op || (r->kind != kDisk && r->kind != kXio)) return 1;
  op->supported = 1;
  op->error = 0;
  switch (op->operation) {
    case 100: {
      static const int32_t kKnown[] = {100, 101, 200, 300, 301, 302, 400};
      op->result = std::count(std::begin(kKnown), std::end(kKnown), op->argument) ? 1 : 0;
      break;
    }
    case 200: op->result = r->length; break;
    case 300: op->result = r->position; break;
    case 301:
    case 302: {
      // Summed in 64 bits so that a large step cannot wrap. From position 100 a step of -150 gives
      // -50: error 2, and the position stays. Landing exactly on length is allowed.
      const int64_t to = op->operation == 301 ? int64_t(op->argument) : int64_t(r->position) + op->argument;
      if (to < 0 || to > r->length)
        op->error = 2;
      else
        r->position = int32_t(to);
      break;
    }
    case 400: {
      // At 90 of 100, asking for 20 gives 10; a negative count gives 0. A short read is no error,
      // so callers must compare the result with their request.
      int32_t count = std::clamp(op->argument, 0, std::max(0, r->length - r->position));
      // Without a buffer only the position moves on; the next buffered read sees the difference
      // and seeks.
      if (op->buffer) {
        if (r->filePosition != r->position) {
          ad::adxio_4095(r->file, 1, r->position);
          r->filePosition = r->position;
        }
        ad::adxio_4094(r->file, &count, op->buffer);
        r->filePosition += count;
      }
      r->position += count;
      op->result = count;
      break;
    }
    case 101:
      // The handle the open made goes too: the host keeps every handle it
      // made until it is disposed of.
      if (r->kind == kDisk) {
        ad::adxio_4098(r->file);
        ad::adxio_4090(r->file);
      } else
        ad::adxio_4095(r->file, 1, r->start);
      r->magic = 0;
      DisposePtr(reinterpret_cast<Ptr>(r));
      break;
    // An unknown operation still returns 0; supported alone tells it apart.
    default: op->supported = 0; break;
  }
  return op->error;
}
