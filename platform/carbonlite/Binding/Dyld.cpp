/*
 * Offers the dyld image calls on dlopen and dlsym. One table, keyed by system handle, owns the
 * images, and each image owns the symbols looked up in it, so a module is just its image under
 * another type. NSAddImage adds a use and NSUnLinkModule takes one away.
 */
#include "carbonlite/Dyld.h"

#include <cstdio>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <string>

#include "Binding/LibraryPath.h"

// One image per loaded library; its symbols and its module are parts of it.
struct mach_header {
  void* dl = nullptr;
  int uses = 0;
  std::map<std::string, std::unique_ptr<__NSSymbol>> symbols;
};

struct __NSSymbol {
  void* address;
  mach_header* image;
};

namespace {

std::map<void*, std::unique_ptr<mach_header>>& Images() {
  static std::map<void*, std::unique_ptr<mach_header>> images;
  return images;
}

}  // namespace

const mach_header* NSAddImage(const char* path, uint32_t options) {
  if (!path) return nullptr;
  std::string p = cl::binding::LibraryPath(path);
  int flags = RTLD_NOW | RTLD_LOCAL;
  // RTLD_NOLOAD opens nothing new, but a library that is found still counts as a use.
  if (options & NSADDIMAGE_OPTION_RETURN_ONLY_IF_LOADED) flags |= RTLD_NOLOAD;
  void* dl = ::dlopen(p.c_str(), flags);
  if (!dl) {
    if (!(options & NSADDIMAGE_OPTION_RETURN_ONLY_IF_LOADED))
      std::fprintf(stderr, "NSAddImage: %s\n", ::dlerror());
    return nullptr;
  }
  auto& slot = Images()[dl];
  if (!slot) {
    slot = std::make_unique<mach_header>();
    slot->dl = dl;
  } else {
    ::dlclose(dl);  // one system reference per image
  }
  ++slot->uses;
  return slot.get();
}

NSSymbol NSLookupSymbolInImage(const mach_header* image, const char* name, uint32_t) {
  if (!image || !name) return nullptr;
  auto* img = const_cast<mach_header*>(image);
  // One leading underscore is dropped, as Mach-O puts it before C names and ELF does not: "_run"
  // is looked up as "run".
  std::string n = name[0] == '_' ? name + 1 : name;
  auto& sym = img->symbols[n];
  if (!sym) {
    void* a = ::dlsym(img->dl, n.c_str());
    if (!a) {
      // The lookup above has already made an empty entry for the name.
      img->symbols.erase(n);
      return nullptr;
    }
    sym = std::make_unique<__NSSymbol>(__NSSymbol{a, img});
  }
  return sym.get();
}

void* NSAddressOfSymbol(NSSymbol symbol) { return symbol ? symbol->address : nullptr; }

NSModule NSModuleForSymbol(NSSymbol symbol) {
  return symbol ? reinterpret_cast<NSModule>(symbol->image) : nullptr;
}

bool NSUnLinkModule(NSModule module, uint32_t) {
  auto* img = reinterpret_cast<mach_header*>(module);
  auto& images = Images();
  for (auto it = images.begin(); it != images.end(); ++it)
    if (it->second.get() == img) {
      // The last use frees the image and its symbols, so pointers to them end here.
      if (--img->uses == 0) {
        ::dlclose(img->dl);
        images.erase(it);
      }
      return true;
    }
  return false;
}
