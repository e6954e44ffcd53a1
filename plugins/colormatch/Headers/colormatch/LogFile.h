// The log-file reader: one positionable byte source over a file opened by
// path ('disk') or a host xio handle ('xiol'). Codes: 0 done; 1 bad
// argument, not a reader or one without handler; 2 position out of range;
// 3 no memory; 4 the file could not be opened.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"
#include "glue/Records/Xio.h"

struct s_logfilerec;
struct logfileoprec;
using logfilehandler = int32_t (*)(s_logfilerec* reader, logfileoprec* op);

struct s_logfilerec {
  OSType magic;  // 'lfil'
  logfilehandler handler;  // null: a reader that failed to open
  int32_t flag;
  OSType kind;  // 'disk' or 'xiol'
  Handle file;
  int32_t position;      // absolute offset of the next read
  int32_t filePosition;  // where the host handle stands
  int32_t start;         // 'xiol': where the handle stood at open
  int32_t length;
};

struct logfileoprec {
  int32_t operation;  // 100 supported?, 101 close, 200 length, 300 position, 301/302 set, 400 read
  void* buffer;
  int32_t argument;
  int32_t result;
  int32_t supported;
  int32_t error;
};


int32_t disklogfile_open(ConstStr255Param path, const FSSpec* spec, s_logfilerec** out);
int32_t XioLogfile_open(Handle file, s_logfilerec** out);
int32_t logfile_setposabsolute(s_logfilerec* reader, int32_t pos);
int32_t logfile_readdata(s_logfilerec* reader, int32_t count, void* buffer, int32_t* got);
int32_t logfile_close(s_logfilerec* reader);
int32_t logfile_callhandler(s_logfilerec* reader, logfileoprec* op);
int32_t disklogfile_handler(s_logfilerec* reader, logfileoprec* op);
