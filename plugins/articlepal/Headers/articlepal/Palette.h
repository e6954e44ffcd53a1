// The articles palette (dialog 25000 + language): picture buttons 3 to 10
// and the list control 11 of article and box rows.
#pragma once

#include <cstdint>

#include "glue/ADRecords.h"

class Articles;

// A row's data: kind 0 an article row (an Article*), 1 a box row (an
// ArticleBox*); native, it holds a pointer.
struct articlerowrec {
  int32_t kind;
  void* object;
};

struct PaletteData {
  int32_t lastBox = 0;
  int16_t docShown = -1;
  uint8_t option = 0;
  ADWord normalFind = 0, linkedFind = 0, triangles = 0;  // meta lists of the pictures
  Articles* shown = nullptr;
};

int32_t articlePaletteWap(void* record);
// The name dialogs' procedures (base + 5 and + 6).
int32_t articleEditWap(void* record);
int32_t articleBoxEditWap(void* record);
PaletteData* getPaletteData();
// Refills the palette for a document (none for a negative number): the
// result of making its list, or 0.
int16_t docChanged(int16_t listControl, int16_t docId);
void SetControlState(int16_t control, int32_t state);
void SetArticlePalButtonState();
int32_t GetItemCount();
bool GetRowData(int32_t row, articlerowrec* out);
bool GetSelectedRowData(articlerowrec* out);
void RedrawArticlePalette();
