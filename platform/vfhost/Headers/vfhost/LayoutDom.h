// The host's layout DOM: a Xerces-C DOM implementation registered for the
// feature "Folian 6.0", whose document "FLDOM" is built from the layout
// model: the projects with their design rules tying picture boxes to
// pictures, their pictures and their layouts' spreads (and master spreads)
// with the boxes on them. Ids are written as the host writes numbers for
// conversion code 107 (the 32-bit value in decimal): projects and layouts by
// their references, spreads and boxes by their unique ids; a design rule
// lists a box by its item id "layout,spread,box". The host keeps one such
// document; it follows the model only when built or refreshed.
#pragma once

#include <xercesc/dom/DOMDocument.hpp>

#include <string>

#include "vfhost/Model.h"

namespace vfhost {

// Registers the implementation (again after Xerces-C was terminated and
// initialised anew); the host does it as it starts a plug-in. The host holds
// Xerces-C initialised until RemoveLayoutDom.
void InstallLayoutDom();
// Releases the document and the host's hold on Xerces-C (Host::quit).
void RemoveLayoutDom();
// The document createDocument(…, "FLDOM", …) answers, built when first asked.
XERCES_CPP_NAMESPACE::DOMDocument* LayoutDocument();
// Builds its content again from the model, in place.
void RefreshLayoutDocument();
// A box's item id as the design rules list it; empty for a box on no page.
std::string LayoutItemId(const Box& box);

// The DOM strings the host keeps for the plug-ins (single functions 26950 to
// 26959): how many are alive.
size_t LiveDomStrings();

}  // namespace vfhost
