// The entries of DashesCarbonShared, the outside hyphenation engine: one
// init entry per language, each with the single-byte charset its words
// come in (the engine codes), and the Debian dictionary that serves it
// (nullptr: none). A list macro, so that both builds export the same names.
#pragma once

#define DASHES_ENTRIES(X)                        \
  X(EngInit, "ISO-8859-1", "hyph_en_US.dic")     \
  X(SpaInit, "ISO-8859-1", "hyph_es_ES.dic")     \
  X(ItaInit, "ISO-8859-1", "hyph_it_IT.dic")     \
  X(PorInit, "ISO-8859-1", "hyph_pt_PT.dic")     \
  X(Fr1Init, "ISO-8859-1", "hyph_fr_FR.dic")     \
  X(GerInit, "ISO-8859-1", "hyph_de_DE.dic")     \
  X(DutInit, "ISO-8859-1", "hyph_nl_NL.dic")     \
  X(BokInit, "ISO-8859-1", "hyph_nb_NO.dic")     \
  X(NynInit, "ISO-8859-1", "hyph_nn_NO.dic")     \
  X(SweInit, "ISO-8859-1", "hyph_sv_SE.dic")     \
  X(DanInit, "ISO-8859-1", "hyph_da_DK.dic")     \
  X(IceInit, "ISO-8859-1", "hyph_is_IS.dic")     \
  X(GreInit, "ISO-8859-7", "hyph_el_GR.dic")     \
  X(TurInit, "ISO-8859-9", "hyph_tr_TR.dic")     \
  X(RusInit, "ISO-8859-5", "hyph_ru_RU.dic")     \
  X(CroInit, "ISO-8859-2", "hyph_hr_HR.dic")     \
  X(HebInit, "ISO-8859-1", nullptr)              \
  X(SwaInit, "ISO-8859-1", nullptr)              \
  X(HunInit, "ISO-8859-2", "hyph_hu_HU.dic")     \
  X(PolInit, "ISO-8859-2", "hyph_pl_PL.dic")     \
  X(Fr2Init, "ISO-8859-1", "hyph_fr_CA.dic")     \
  X(CzeInit, "ISO-8859-2", "hyph_cs_CZ.dic")     \
  X(UkrInit, "ISO-8859-5", "hyph_uk_UA.dic")     \
  X(SGrInit, "ISO-8859-1", "hyph_de_CH.dic")     \
  X(SloInit, "ISO-8859-2", "hyph_sk_SK.dic")     \
  X(BelInit, "ISO-8859-5", "hyph_be_BY.dic")     \
  X(CatInit, "ISO-8859-1", "hyph_ca.dic")        \
  X(SlvInit, "ISO-8859-2", "hyph_sl_SI.dic")     \
  X(BlgInit, "ISO-8859-5", "hyph_bg_BG.dic")     \
  X(RmnInit, "ISO-8859-2", "hyph_ro_RO.dic")     \
  X(Ge2Init, "ISO-8859-1", "hyph_de_DE.dic")

#define DASHES_DECLARE_INIT(name, charset, dic) int16_t name(int16_t language);

#include <cstdint>

// One entry of `hyphens`: the character before the break (255: empty) and
// the break's level.
struct DashesHyphen {
  uint8_t position;
  uint8_t level;
};

extern "C" {
extern int16_t hyph_index;
extern DashesHyphen hyphens[256];
extern int16_t dashes_currentLang;
int16_t hyphenate(const uint8_t* first, const uint8_t* last);
DASHES_ENTRIES(DASHES_DECLARE_INIT)
}
