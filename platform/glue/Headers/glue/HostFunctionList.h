// Every declared host function, for the glue and vfhost alike. Define
// AD_HOSTFN_G(group, id, result, (parameters)) before including; this file
// may be included many times.
#include "glue/Records/StorageBlock.h"

// AD_G is not defined yet here and need not be: a macro body is expanded at each use, so this one
// definition serves every group block below and picks up whichever name AD_G holds at that moment.
// The parameter list stays in its own parentheses, which keeps its commas inside one macro
// argument; a result type with a bare comma would split into two.
#define AD_HOSTFN(id, R, params) AD_HOSTFN_G_(AD_G, id, R, params)
// The extra hop makes the preprocessor replace AD_G by its value before AD_HOSTFN_G sees it. An
// argument used beside ## is not expanded, so an AD_HOSTFN_G that pastes its first parameter
// directly would otherwise build G_AD_G instead of G_addoc.
#define AD_HOSTFN_G_(g, id, R, params) AD_HOSTFN_G(g, id, R, params)
// With AD_G as addoc, an entry AD_HOSTFN(2930, R, (P)) becomes AD_HOSTFN_G(addoc, 2930, R, (P)),
// from which HostFunctions.h makes HostFn<G_addoc, 2930> and the caller addoc_2930. That header
// includes this list inside namespace ad, so the types an entry names must be declared beforehand,
// and an #include placed in a .def would drop its declarations into ad.
#define AD_G addoc
#include "glue/HostFunctions/addoc.def"
#undef AD_G
// Each block undefines AD_G before the next one defines it, because redefining a macro with a
// different body is an error. The name is pasted into G_<name> and <name>_funchndl, so it has to
// match the group's name in Groups.def exactly.
#define AD_G adadbox
#include "glue/HostFunctions/adadbox.def"
#undef AD_G
#define AD_G adbox
#include "glue/HostFunctions/adbox.def"
#undef AD_G
#define AD_G adspread
#include "glue/HostFunctions/adspread.def"
#undef AD_G
#define AD_G adgetsetdoc
#include "glue/HostFunctions/adgetsetdoc.def"
#undef AD_G
#define AD_G admaster
#include "glue/HostFunctions/admaster.def"
#undef AD_G
#define AD_G addocdisplay
#include "glue/HostFunctions/addocdisplay.def"
#undef AD_G
#define AD_G adutility
#include "glue/HostFunctions/adutility.def"
#undef AD_G
#define AD_G adproject
#include "glue/HostFunctions/adproject.def"
#undef AD_G
#define AD_G adgetsettext
#include "glue/HostFunctions/adgetsettext.def"
#undef AD_G
#define AD_G adinfo
#include "glue/HostFunctions/adinfo.def"
#undef AD_G
#define AD_G adtext
#include "glue/HostFunctions/adtext.def"
#undef AD_G
#define AD_G adhidden
#include "glue/HostFunctions/adhidden.def"
#undef AD_G
#define AD_G adundo
#include "glue/HostFunctions/adundo.def"
#undef AD_G
#define AD_G adaddendix
#include "glue/HostFunctions/adaddendix.def"
#undef AD_G
#define AD_G admemory
#include "glue/HostFunctions/admemory.def"
#undef AD_G
#define AD_G adnumstr
#include "glue/HostFunctions/adnumstr.def"
#undef AD_G
#define AD_G aderror
#include "glue/HostFunctions/aderror.def"
#undef AD_G
#define AD_G adfilter
#include "glue/HostFunctions/adfilter.def"
#undef AD_G
#define AD_G adcursor
#include "glue/HostFunctions/adcursor.def"
#undef AD_G
#define AD_G adfont
#include "glue/HostFunctions/adfont.def"
#undef AD_G
#define AD_G adfile
#include "glue/HostFunctions/adfile.def"
#undef AD_G
// For the callers the order of the blocks carries no meaning: SlotOf finds the slot from group and
// id, not from the position here. A group left out would still get its table variable and filler
// from Groups.def, but no typed callers.
#define AD_G adstyle
#include "glue/HostFunctions/adstyle.def"
#undef AD_G
#define AD_G adhandj
#include "glue/HostFunctions/adhandj.def"
#undef AD_G
#define AD_G adapplication
#include "glue/HostFunctions/adapplication.def"
#undef AD_G
#define AD_G adresource
#include "glue/HostFunctions/adresource.def"
#undef AD_G
#define AD_G adspell
#include "glue/HostFunctions/adspell.def"
#undef AD_G
#define AD_G adprefs
#include "glue/HostFunctions/adprefs.def"
#undef AD_G
#define AD_G admenu
#include "glue/HostFunctions/admenu.def"
#undef AD_G
#define AD_G adlandf
#include "glue/HostFunctions/adlandf.def"
#undef AD_G
#define AD_G adcolor
#include "glue/HostFunctions/adcolor.def"
#undef AD_G
#define AD_G adcc
#include "glue/HostFunctions/adcc.def"
#undef AD_G
#define AD_G adsystem
#include "glue/HostFunctions/adsystem.def"
#undef AD_G
#define AD_G adxmenu
#include "glue/HostFunctions/adxmenu.def"
#undef AD_G
#define AD_G adfdcore
#include "glue/HostFunctions/adfdcore.def"
#undef AD_G
#define AD_G adfddev
#include "glue/HostFunctions/adfddev.def"
#undef AD_G
// The group is part of the key, so the same id may stand in two groups. Twice within one group it
// would specialise HostFn twice and fail to compile.
#define AD_G adfdctltab
#include "glue/HostFunctions/adfdctltab.def"
#undef AD_G
#define AD_G adfdctlfrm
#include "glue/HostFunctions/adfdctlfrm.def"
#undef AD_G
#define AD_G adfdctlbtn
#include "glue/HostFunctions/adfdctlbtn.def"
#undef AD_G
#define AD_G adfdctlpbr
#include "glue/HostFunctions/adfdctlpbr.def"
#undef AD_G
#define AD_G adfdctlpcb
#include "glue/HostFunctions/adfdctlpcb.def"
#undef AD_G
#define AD_G adxmetalist
#include "glue/HostFunctions/adxmetalist.def"
#undef AD_G
#define AD_G adfdctllst
#include "glue/HostFunctions/adfdctllst.def"
#undef AD_G
#define AD_G adfdctltxt
#include "glue/HostFunctions/adfdctltxt.def"
#undef AD_G
#define AD_G adfdctledt
#include "glue/HostFunctions/adfdctledt.def"
#undef AD_G
#define AD_G adfdctledtpop
#include "glue/HostFunctions/adfdctledtpop.def"
#undef AD_G
#define AD_G adfdctlssi
#include "glue/HostFunctions/adfdctlssi.def"
#undef AD_G
#define AD_G addialog
#include "glue/HostFunctions/addialog.def"
#undef AD_G
#define AD_G adadmanager
#include "glue/HostFunctions/adadmanager.def"
#undef AD_G
#define AD_G addocmeasure
#include "glue/HostFunctions/addocmeasure.def"
#undef AD_G
#define AD_G adpage
#include "glue/HostFunctions/adpage.def"
#undef AD_G
// An entry 3088 here becomes adprint_3088, which reads its function word from the table behind
// adprint_funchndl, so setup must have filled that group before the first call.
#define AD_G adprint
#include "glue/HostFunctions/adprint.def"
#undef AD_G
#define AD_G adwap
#include "glue/HostFunctions/adwap.def"
#undef AD_G
#define AD_G adxerr
#include "glue/HostFunctions/adxerr.def"
#undef AD_G
#define AD_G adxio
#include "glue/HostFunctions/adxio.def"
#undef AD_G
#define AD_G adfdctlsbr
#include "glue/HostFunctions/adfdctlsbr.def"
#undef AD_G
#define AD_G adsamm
#include "glue/HostFunctions/adsamm.def"
#undef AD_G
#define AD_G adxrect
#include "glue/HostFunctions/adxrect.def"
#undef AD_G
#define AD_G adsysdisplay
#include "glue/HostFunctions/adsysdisplay.def"
#undef AD_G
#define AD_G adgroup
#include "glue/HostFunctions/adgroup.def"
#undef AD_G
#define AD_G adboxfields
#include "glue/HostFunctions/adboxfields.def"
#undef AD_G
#define AD_G adfiledb
#include "glue/HostFunctions/adfiledb.def"
#undef AD_G
#define AD_G adsdb
#include "glue/HostFunctions/adsdb.def"
#undef AD_G
#define AD_G adbitmap
#include "glue/HostFunctions/adbitmap.def"
#undef AD_G
#define AD_G adsysdef
#include "glue/HostFunctions/adsysdef.def"
#undef AD_G
#define AD_G adscreen
#include "glue/HostFunctions/adscreen.def"
#undef AD_G
#define AD_G adcx
#include "glue/HostFunctions/adcx.def"
#undef AD_G
#define AD_G adguide
#include "glue/HostFunctions/adguide.def"
#undef AD_G
#define AD_G adstory
#include "glue/HostFunctions/adstory.def"
#undef AD_G
#define AD_G adlist
#include "glue/HostFunctions/adlist.def"
#undef AD_G
#define AD_G adtiff
#include "glue/HostFunctions/adtiff.def"
#undef AD_G
#define AD_G adeps
#include "glue/HostFunctions/adeps.def"
#undef AD_G
#define AD_G adgeometry
#include "glue/HostFunctions/adgeometry.def"
#undef AD_G
#define AD_G admatrix
#include "glue/HostFunctions/admatrix.def"
#undef AD_G
#define AD_G adshape
#include "glue/HostFunctions/adshape.def"
#undef AD_G
#define AD_G adcolorlist
#include "glue/HostFunctions/adcolorlist.def"
#undef AD_G
#define AD_G adpicture
#include "glue/HostFunctions/adpicture.def"
#undef AD_G
#define AD_G adfixedrect
#include "glue/HostFunctions/adfixedrect.def"
#undef AD_G
// After this last block the helper macros are dropped again, which lets HostFunctions.h define its
// own AD_HOSTFN for single.def. AD_HOSTFN_G stays defined, and the including file undefines it.
#define AD_G adtraps
#include "glue/HostFunctions/adtraps.def"
#undef AD_G
#undef AD_HOSTFN
#undef AD_HOSTFN_G_
