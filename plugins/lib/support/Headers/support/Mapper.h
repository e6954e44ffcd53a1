// Mapper: an ordered map with insert-if-absent and get-with-default, whose
// default is a value of all zero bytes (cleared through the host).
#pragma once

#include <map>
#include <type_traits>

#include "glue/HostFunctions.h"

template <class MapT, class IterT, class KeyT, class ValueT>
class Mapper {
  static_assert(std::is_trivially_copyable_v<ValueT>, "the default value is cleared bytewise");

 public:
  // An existing key keeps its value.
  void Insert(const KeyT& key, const ValueT& value) { mMap.insert({key, value}); }
  ValueT Get(const KeyT& key) {
    ValueT v;
    ad::admemory_1028(&v, int32_t(sizeof v));
    IterT it = mMap.find(key);
    if (it != mMap.end()) v = it->second;
    return v;
  }

 private:
  MapT mMap;
};

template <class KeyT, class ValueT>
using MapperOf = Mapper<std::map<KeyT, ValueT>, typename std::map<KeyT, ValueT>::iterator, KeyT, ValueT>;
