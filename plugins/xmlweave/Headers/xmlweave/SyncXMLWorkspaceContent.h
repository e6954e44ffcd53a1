// One synchronisation run of a workspace's linked items with the layouts.
#pragma once

#include <cstdint>

class Doc;

class SyncXMLWorkspaceContent {
 public:
  explicit SyncXMLWorkspaceContent(uint8_t updateWithoutAsking);
  ~SyncXMLWorkspaceContent();
  SyncXMLWorkspaceContent(const SyncXMLWorkspaceContent&) = delete;
  SyncXMLWorkspaceContent& operator=(const SyncXMLWorkspaceContent&) = delete;
  // True when an item changed.
  bool SyncContent(Doc* workspace);

 private:
  short mAnswer;
};
