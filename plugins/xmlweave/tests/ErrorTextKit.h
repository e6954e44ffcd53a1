// What the plug-in's error list must say, written from the situations in
// which each index is raised (not read back from the list), in English and
// French, as UTF-8; the list itself holds Mac Roman.
#pragma once

#include <cstdint>
#include <string>

#include "carbonlite/TextUtils.h"

namespace xmltest {

// One expected text of the error list, in both languages. ExpectedError finds the row for an item
// number, the tests pick en or fr by the language they have set, and RomanToUtf8 turns the list's
// own bytes into UTF-8, so that the two sides compare as plain strings. An expected text can
// therefore hold only characters that Mac Roman has: any other could never come out of the
// conversion.
struct ErrorText {
  // Counts from 1, like the items of the list. The two fallback rows carry 0 because they are
  // returned directly and never searched for.
  int index;
  const char* en;
  const char* fr;
};

// Indices the plug-in raises, and the validator's codes 33 to 35 at 42 + code.
inline constexpr ErrorText kErrorTexts[] = {
    {1, "The DTD could not be parsed.",
     "La DTD n'a pu être analysée."},
    {2, "This name cannot be given to the tagging rules.",
     "Ce nom ne peut être donné aux règles de balisage."},
    {3, "Choose the XML element to tag the content with.",
     "Choisissez l'élément XML avec lequel baliser le contenu."},
    {4, "Open a layout and select a box to tag its content.",
     "Ouvrez une mise en page et sélectionnez un bloc pour en baliser le contenu."},
    {5, "The selected box does not suit the element: text needs a text box, a picture a picture box.",
     "Le bloc sélectionné ne convient pas à l'élément : un texte demande un bloc de texte, une image un bloc d'image."},
    {7, "The DTD of the workspace could not be found or loaded.",
     "La DTD de l'espace XML est introuvable ou n'a pu être chargée."},
    {9, "The workspace has no cross-reference information of its own.",
     "L'espace XML n'a pas d'informations de références croisées qui lui soient propres."},
    {10, "The workspace file could not be opened or read.",
     "Le fichier de l'espace XML n'a pu être ouvert ou lu."},
    {12, "An XML element or its text could not be added to the XML tree.",
     "Un élément XML ou son texte n'a pu être ajouté à l'arbre XML."},
    {14, "The file for Save as XML could not be created.",
     "Le fichier de l'enregistrement en XML n'a pu être créé."},
    {15, "The workspace has no DTD. The DTD is looked for now.",
     "L'espace XML n'a pas de DTD. La DTD est maintenant recherchée."},
    {17, "The cross-reference information of the project or of the workspace is missing.",
     "Les informations de références croisées du projet ou de l'espace XML manquent."},
    {20, "The XML element that this content link refers to no longer exists.",
     "L'élément XML auquel renvoie ce lien de contenu n'existe plus."},
    {22, "An unexpected error occurred.",
     "Une erreur inattendue s'est produite."},
    {23, "The preferences or tagging rules were made by a newer version of the plug-in and cannot be read.",
     "Les préférences ou règles de balisage viennent d'une version plus récente du module et ne peuvent être lues."},
    {24, "The DTD of the tagging rules could not be read.",
     "La DTD des règles de balisage n'a pu être lue."},
    {25, "The required elements of the group could not be added to the element.",
     "Les éléments obligatoires du groupe n'ont pu être ajoutés à l'élément."},
    {26, "The workspace is not valid against its DTD.",
     "L'espace XML n'est pas valide selon sa DTD."},
    {28, "This ID value is already used in the workspace.",
     "Cette valeur d'ID est déjà utilisée dans l'espace XML."},
    {29, "The text could not be converted between encodings.",
     "Le texte n'a pu être converti d'un codage à l'autre."},
    {32, "The selected text or picture cannot be tagged.",
     "Le texte ou l'image sélectionné ne peut être balisé."},
    {36, "The selected text range has no content.",
     "La plage de texte sélectionnée n'a pas de contenu."},
    {37, "The picture box has no picture.",
     "Le bloc d'image n'a pas d'image."},
    {38, "An element of the workspace does not fit its DTD.",
     "Un élément de l'espace XML n'est pas conforme à sa DTD."},
    {39, "Assisted tagging found no box with content to tag.",
     "Le balisage assisté n'a trouvé aucun bloc dont le contenu soit à baliser."},
    {40, "The XML declaration names an encoding that is not supported.",
     "La déclaration XML nomme un codage non pris en charge."},
    {41, "This file is not of a type that the XML plug-in opens.",
     "Ce fichier n'est pas d'un type que le module XML ouvre."},
    {75, "A processing instruction is not valid: its target must be an XML name other than \"xml\", and it may not contain \"?>\".",
     "Une instruction de traitement n'est pas valide : sa cible doit être un nom XML autre que \"xml\", et elle ne peut contenir \"?>\"."},
    {76, "A CDATA section may not contain \"]]>\".",
     "Une section CDATA ne peut contenir \"]]>\"."},
    {77, "A comment may not contain \"--\".",
     "Un commentaire ne peut contenir \"--\"."},
};
// Every other item up to 41, and the validator's items that no code reaches.
inline constexpr ErrorText kOtherError = {0, "The XML operation could not be completed.", "L'opération XML n'a pu être menée à bien."};
// Stands for items from 42 up that have no row of their own, such as 50.
inline constexpr ErrorText kOtherValidation = {0, "The XML content is not valid.", "Le contenu XML n'est pas valide."};
// Must stay equal to the last item of the list: ErrorTextTest reads one item further, 78, and
// expects an empty string there.
inline constexpr int kErrorItems = 77;  // 41 indices, then 42 + 35

// Searches the table from the top and returns the first row with this number. Each number gets an
// answer, so a missing row shows up as a generic text in the comparison and not as a failed
// lookup. The reference is to a constant with static lifetime and can be kept.
inline const ErrorText& ExpectedError(int item) {
  for (const ErrorText& t : kErrorTexts)
    if (t.index == item) return t;
  // The border lies between the plug-in's own indices and the validator's codes: 6 has no row and
  // gives kOtherError, while 43 gives kOtherValidation.
  return item < 42 ? kOtherError : kOtherValidation;
}

// A length-byte Mac Roman string as UTF-8.
inline std::string RomanToUtf8(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    // Each Mac Roman byte is one character, so no state is carried from one byte to the next.
    const char32_t c = cl::RomanToUnicode(p[i]);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes: 0x8E is U+00E9, which becomes C3 (C0 with the top bits, 3) and A9 (80 with the
      // low six, 29).
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      // Three bytes: the curly quote 0xD2 is U+201C, which becomes E2 80 9C. No longer form is
      // needed, since Mac Roman has no character above U+FFFF.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}
// For a string without a length byte, as in the host's error reports. The cast to unsigned bytes
// matters: a signed char above 0x7F would be negative.
inline std::string RomanToUtf8(const std::string& s) {
  return RomanToUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

}  // namespace xmltest
