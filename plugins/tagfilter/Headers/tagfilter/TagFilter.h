// The tagged-text filter's plug-in-wide state and steps. One import or
// export runs at a time on the host's main thread; an import's state is one
// record (tagimport::ImportState) from its start step to its end step, an
// export's lives in plain variables.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Text.h"

namespace tagimport {
struct ImportState;
}

inline constexpr uint32_t kTagPluginId = 0x564C4F52;  // 'VLOR'
inline constexpr uint32_t PLUGINID_INDEX = 0x494E4400;  // 'IND\0'
inline constexpr int32_t kCustomRunKind = 0x564c4fb2;

// Shell.
extern int16_t langid;
extern uint32_t filtervers;
extern unsigned char filetypename[256];
extern int32_t tagbasecode, tagdatacode, tagfuncgroup;
extern bool indexpresent;
extern ADWord** indexfuncs;
extern int16_t resfileref;
extern ADWord ADWideCharToMultiLingualUChar, ADGetPreferredFontForScript, ADGetCurrentKeyboard;
extern int16_t missingplugincode;  // the message registered for the missing-plug-in warning

void SetupResourceLanguage(int16_t language);
// Item `index` of 'STR#' 20000 + langid of the filter's own resource file.
void GetFilterString(int16_t index, unsigned char* out);

// Recognition and read callbacks.
Boolean filehasversion(int16_t fileref);
int32_t CheckFileType_CallBack(checkfiletyperec* rec);
int32_t canread_callback(adcanreadrec* rec);
int32_t inittextread_callback(adreadrec* rec);
int32_t defaultinittextread_callback(adreadrec* rec);
int32_t readstuff_callback(adreadrec* rec);
int32_t deinittextread_callback(adreadrec* rec);
int32_t appendstyles_callback(adappendrec* rec);
void appendstyles(adappendrec* rec);
void getsetreaddefaults(tagimport::ImportState& st, bool capture, adreadrec* rec);
int GetLanguageScript(uint32_t region);

// Export steps: registered by the shell, written with the export.
int32_t inittextwrite_callback(void* rec);
int32_t writestuff_callback(void* rec);
int32_t deinittextwrite_callback(void* rec);

// The export's current values and its output path.
extern bool useiobuffer;
extern txtattrib currtext, paratext;
extern paraattrib currpara;
extern int16_t curr_parastyleid, curr_textstyleid;

// The reader.
int32_t initimport(tagimport::ImportState& st, adreadrec* rec);
int16_t gettagged(tagimport::ImportState& st, adreadrec* rec);
void deinitimport(tagimport::ImportState& st);
// The UTF-16 step: hands out the block (or the next piece of a converted
// UTF-16 block) in place, never more than `capacity` bytes.
void SetTextRunAttribs(tagimport::ImportState& st, bool* readflag, int32_t* count, txtattrib* attr, uint8_t* buffer,
                       int32_t capacity);
void ResetTextRunAttribs(tagimport::ImportState& st);
