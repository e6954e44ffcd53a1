// The colour conversion hooks: solid colours, colour lists, pixel maps, the
// host's colour contexts, plate components, the device model, TIFF tags and
// the TIFF buffer size. They share the conversion state `cxg`.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

struct adcxsolidrec;
struct adcxspacerec;
struct s_cxpixmap;
struct adcxcontextrec;
struct colorprocdatarec;
struct adpssettiffbuffersizerec;

// The box block while a Get Picture preview context is open, else null.
extern Handle getpictureboxdbh;
// Whether the last TIFF tag pass found an embedded profile.
extern uint8_t tiffhadembedded;

int32_t cxhooksinit();
int32_t cxhooksdeinit();

int32_t cx_translate_hook(adcxsolidrec* r);
int32_t cx_translatespaces_hook(adcxspacerec* r);
int32_t cx_translatepixmap_hook(s_cxpixmap* r);
int32_t cx_context_hook(adcxcontextrec* r);
int32_t color_getcomponents_hook(colorprocdatarec* r);
int32_t ps_settiffbuffersize_callback(adpssettiffbuffersizerec* r);
int32_t color_getdevicespace_callback(colorprocdatarec* r);
int32_t tifftagsread_hook(void* r);
