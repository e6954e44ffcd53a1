// Volumes, catalog ids and names shared by carbonlite's file calls.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "carbonlite/Files.h"

namespace cl::fs {

struct Volume {
  int16_t ref;
  std::string name;  // Mac Roman
  std::string root;  // canonical POSIX folder
  bool locked;
  // A user's own folder (cl::MountPlainVolume): Finder information is kept
  // for the process only and an empty resource fork is not left behind, so
  // nothing but the user's files appears in it.
  bool plain = false;
};

// 0 names the default volume.
Volume* VolumeOf(int16_t vRefNum);

// The folder path of a directory id relative to its volume's root ("" for
// the root); false for an unknown id or one that is not a folder now.
bool DirPath(const Volume& v, int32_t dirID, std::string& rel);
// The id of a node (file or folder) by its path relative to the root.
int32_t IdOf(const Volume& v, const std::string& rel);
// The parent id of a node path.
int32_t ParentIdOf(const Volume& v, const std::string& rel);

std::string Abs(const Volume& v, const std::string& rel);
std::string Child(const std::string& rel, const std::string& diskName);

// Mac Roman name <-> on-disk UTF-8 name.
std::string DiskName(std::string_view macName);
bool MacName(std::string_view diskName, std::string& macName);

// A resolved specification: the volume, its folder and its on-disk leaf.
struct Node {
  Volume* vol = nullptr;
  std::string dirRel;  // the folder holding the node
  std::string leaf;    // on-disk name, "" for a volume root
  std::string rel() const { return leaf.empty() ? dirRel : Child(dirRel, leaf); }
  std::string abs() const { return Abs(*vol, rel()); }
};
// Resolves spec: noErr (exists), fnfErr (only its folder exists), or the
// error of a bad volume, folder or name.
OSErr Resolve(const FSSpec& spec, Node& node);
std::string ForkPath(const Node& node, const char* suffix);

bool IsDir(const std::string& path);
bool Exists(const std::string& path);

// Finder information as stored: 16 bytes of FInfo, then the creation date.
void ReadFinderInfo(const Node& node, FInfo& info, uint32_t& created);
OSErr WriteFinderInfo(const Node& node, const FInfo& info, uint32_t created);

// The Finder information of plain volumes' files, by absolute path.
struct HeldInfo {
  FInfo info;
  uint32_t created;
};
std::map<std::string, HeldInfo>& PlainFinderInfo();

// True when a fork of the node's file is open.
bool IsOpen(const std::string& absPath);
void Renamed(const std::string& from, const std::string& to);

}  // namespace cl::fs
