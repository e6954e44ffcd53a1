// Stand-in for the synchronisation run, which comes with the link display.
#include "xmlweave/SyncXMLWorkspaceContent.h"

SyncXMLWorkspaceContent::SyncXMLWorkspaceContent(uint8_t updateWithoutAsking) : mAnswer(updateWithoutAsking ? 1 : 0) {}
SyncXMLWorkspaceContent::~SyncXMLWorkspaceContent() = default;
bool SyncXMLWorkspaceContent::SyncContent(Doc*) { return mAnswer < 0; }
