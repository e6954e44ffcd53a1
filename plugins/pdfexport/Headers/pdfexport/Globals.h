// The plug-in's process-wide state that its core reads (the shell sets it
// at activation): the host information copy and the language offset.
// myadresfnum, the plug-in's resource file, is the glue's.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"

extern vflinforec gHostInfo;  // word 0: the host version
extern int16_t mylang;        // added to the numbers of list 20100 and alert 22100

// Where a routine needs the plug-in's resource file current: it is for the
// scope, the previous one current again after it.
class UsePluginResources {
 public:
  UsePluginResources();
  ~UsePluginResources();
  UsePluginResources(const UsePluginResources&) = delete;
  UsePluginResources& operator=(const UsePluginResources&) = delete;

 private:
  int16_t previous_;
};
