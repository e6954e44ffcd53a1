#include "xmlweave/ADData.h"

#include <cstring>

void ADDataContent::SetDataContent(unsigned long id, const char* data, long size, korlanAD::addata_t flags) {
  char* copy = new char[size_t(size > 0 ? size : 0)];
  if (size > 0) std::memcpy(copy, data, size_t(size));
  delete[] mData;
  mData = copy;
  mId = id;
  mSize = size > 0 ? size : 0;
  mFlags = flags;
}

ADDataContent* ADData::GetADDataContentById(unsigned long id) {
  for (ADDataContent* c = GetFirst(); c; c = GetNext())
    if (c->GetDataId() == id) return c;
  return nullptr;
}

long ADData::GetADDataSize(unsigned long id) {
  ADDataContent* c = GetADDataContentById(id);
  return c ? c->GetDataContentSize() : -1;
}

char* ADData::GetADData(unsigned long id) {
  ADDataContent* c = GetADDataContentById(id);
  return c ? c->GetDataContent() : nullptr;
}

uint8_t ADData::SetADData(unsigned long id, const char* data, long size, korlanAD::addata_t flags, uint8_t replace) {
  ADDataContent* c = GetADDataContentById(id);
  if (c && !replace) return 0;
  if (!c) {
    auto* fresh = new ADDataContent;
    try {
      fresh->SetDataContent(id, data, size, flags);
    } catch (...) {
      delete fresh;
      throw;
    }
    AddArrayItem(fresh);
    return 1;
  }
  c->SetDataContent(id, data, size, flags);
  return 1;
}

uint8_t ADData::RemoveADData(unsigned long id) {
  int32_t index = 0;
  for (ADDataContent* c = GetFirst(); c; c = GetNext(), ++index)
    if (c->GetDataId() == id) {
      RemoveArrayItem(index);
      return 1;
    }
  return 0;
}

korlanAD::addata_t ADData::GetADDataFlags(unsigned long id) {
  ADDataContent* c = GetADDataContentById(id);
  return c ? c->GetDataFlags() : 2;
}

uint8_t ADData::SetADDataFlags(unsigned long id, korlanAD::addata_t flags) {
  ADDataContent* c = GetADDataContentById(id);
  if (!c) return 0;
  c->SetDataFlags(flags);
  return 1;
}
