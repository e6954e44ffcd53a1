// vfhost --help and vfhost help VERB.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Program/Program.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Filters.h"

namespace vfhost::program {
namespace {

// Prints vfhost's help from tables kept here: the whole overview, one verb's page, or a usage
// error that points to the help. The verbs' pages, the plug-in descriptions and the fakes are
// fixed text, while the list of plug-ins comes from the run tree's folder and the filters from the
// registry as it stands at the call. PrintHelp joins all of these on standard output, with
// PrintFilters writing the filter section. PrintVerbHelp reads the same page table, so a verb's
// usage line has one source for both.
struct Page {
  const char* verb;
  const char* form;
  const char* text;  // what it does, then the example
};

// The order here is the order of the verbs in the help. A form has no line break, as the printing
// code adds it; a text must end with its own, since nothing is printed after it. Both are printed
// through %s, so a percent sign needs no doubling. Defaults told here, such as file for
// --style-conflicts, repeat those in Command and have to change with them.
const Page kPages[] = {
    {"import", "import FILE [--dump OUT.json] [--style-sheets [--style-conflicts HOW]] [--raw-text]",
     "Imports FILE into a text box of a new document through the filter that\n"
     "recognises it, and prints the story as JSON (or writes it to OUT.json).\n"
     "\"text\" holds the characters as a reader sees them (each run decoded by its\n"
     "script); \"macText\", present when that differs from Mac Roman, holds the\n"
     "host's bytes. --raw-text writes \"text\" as the bytes read as Mac Roman.\n"
     "--style-sheets takes the file's style sheets in too (as the import dialog's\n"
     "check box does; the tagged-text filter reads its tags only so).\n"
     "A style sheet whose name the document has already is settled as\n"
     "--style-conflicts says, where the import would ask: file (the default:\n"
     "the file's definition replaces the document's), document (the document's\n"
     "stays) or rename (the file's comes in under a new name).\n"
     "Plug-ins: the text filters, unless --plugin names others.\n"
     "Example:\n"
     "  vfhost import letter.rtf --dump letter.json\n"},
    {"export", "export STORY.json --type T --out OUT",
     "Writes the story a dump describes to OUT through the filter that offers\n"
     "the export type T (see 'vfhost --help' for the filters' codes). A shorter\n"
     "spelling names the one code of those letters, in either case: RTF for\n"
     "'RTF ', WP6 for .WP6. OUT is replaced only once the new file is complete.\n"
     "Example:\n"
     "  vfhost export letter.json --type W8BN --out letter.doc\n"},
    {"print", "print LAYOUT.json OUT.ps",
     "Prints a layout to PostScript, with the plug-ins given serving its fonts.\n"
     "A layout: {\"format\": \"vfhost layout 1\", \"pages\": N, \"fonts\": [...],\n"
     "\"boxes\": [{\"page\", \"frame\": [top, left, bottom, right] in points,\n"
     "\"story\": a story dump}]}. A box's text breaks into lines at its width (6\n"
     "points a character, 12 a line); what does not fit its depth is not\n"
     "printed, and standard error says how much that is, box by box.\n"
     "Example:\n"
     "  vfhost print layout.json layout.ps\n"},
    {"picture", "picture IN.tif (--raw OUT | --tiff OUT.tif)",
     "Imports a TIFF picture into a picture box (the LZW decoder plug-in by\n"
     "default) and writes its decoded rows raw or as an uncompressed TIFF.\n"
     "Example:\n"
     "  vfhost picture scan.tif --tiff plain.tif\n"},
    {"xml validate", "xml validate FILE.xml [--dtd FILE.dtd] [--entity-limit N]",
     "Reads FILE.xml through the XML plug-in's parser, validating it against\n"
     "the DTD it names (a file beside it) or the one given, and prints each\n"
     "problem as \"FILE:LINE:COLUMN: error|fatal: TEXT\", TEXT in the plug-in's\n"
     "own words. Exits 0 when valid, 1 when invalid, 2 when it cannot be read\n"
     "(missing, its DTD missing, or not well-formed). The parser stops a\n"
     "document that expands entities more than 50000 times (a guard against\n"
     "entity bombs); --entity-limit N raises or lowers that limit.\n"
     "Example:\n"
     "  vfhost xml validate book.xml\n"},
    {"xml export", "xml export LAYOUT.json WORKSPACE --out OUT.xml",
     "Opens WORKSPACE (a workspace the XML plug-in saved, or an XML file, which\n"
     "it takes in as a new workspace) with the layout, and exports it as XML\n"
     "through the plug-in's export to OUT.xml. The export writes the DTD's\n"
     "element and attribute-list declarations into the file but leaves out its\n"
     "NOTATION and ENTITY declarations, so a document that uses entities or\n"
     "notations (book.xml's figures do) is not valid against the file's own\n"
     "DOCTYPE. The plug-in's interface that vfhost calls has no option that\n"
     "writes them.\n"
     "Example:\n"
     "  vfhost xml export layout.json book.xml --out tagged.xml\n"},
    {"pdf", "pdf LAYOUT.json OUT.pdf [--option NAME=VALUE]...",
     "Exports a layout as PDF through the PDF export plug-in's menu command:\n"
     "its options dialog, printing to PostScript, distilling through the bridge\n"
     "(Ghostscript) and links. Options: pages=RANGE (\"2-3\"), title=, subject=,\n"
     "author=, keywords= (the document information).\n"
     "Example:\n"
     "  vfhost pdf layout.json layout.pdf --option title=Brochure\n"},
    {"menu", "menu PLUGIN \"ITEM\" LAYOUT.json [--answers SCRIPT]",
     "Opens the layout and chooses the menu item ITEM (its text as the plug-in\n"
     "added it) that PLUGIN added, answering its dialogs from SCRIPT. A script\n"
     "line is one of:\n"
     "  dialog ID edit ITEM TEXT | click ITEM | check ITEM VALUE |\n"
     "            choose ITEM ENTRY | tab ITEM INDEX | ok | cancel\n"
     "  save PATH        the save dialog's answer\n"
     "  open PATH        an open dialog's answer\n"
     "  alert ITEM       the button the next alert answers (1 its first); an\n"
     "                   alert nothing answers ends the job with status 3,\n"
     "                   what it asked on standard error\n"
     "'#' starts a comment; TEXT and PATH may be in double quotes.\n"
     "Example:\n"
     "  vfhost menu pdfexport \"Export as PDF...\" layout.json --answers pdf.answers\n"},
    {"help", "help [VERB]",
     "Prints the help, or one verb's page.\n"
     "Example:\n"
     "  vfhost help import\n"},
};

// Pairs a bundle's name, without its extension, with the words shown beside it. Inside this
// unnamed namespace the type hides the function of the same name that Program.h declares, so a
// call to that function here would need its qualified name.
struct Described {
  const char* name;
  const char* what;
};

// What each plug-in does for a user; test plug-ins are named as such.
const Described kPlugins[] = {
    {"articlepal", "the articles palette: chains of boxes kept as articles"},
    {"bleedkit", "asymmetric bleed for printing and export"},
    {"blendkit", "custom blends of box backgrounds"},
    {"colormatch", "colour management with ICC profiles"},
    {"exthyph1", "hyphenation through the outside hyphenation engine (first language set)"},
    {"exthyph2", "hyphenation through the outside hyphenation engine"},
    {"exthyph3", "hyphenation through the outside hyphenation engine (third language set)"},
    {"fontlink", "the link to the font-manager application"},
    {"fontoffer", "offers missing fonts for download"},
    {"guidekit", "the guide manager"},
    {"hyphde", "German hyphenation"},
    {"lzwtiff", "reads LZW-compressed TIFF pictures"},
    {"orthocheck", "the alternative spelling checker"},
    {"pdfexport", "exports layouts as PDF and places PDF pages as pictures"},
    {"rtffilter", "imports and exports RTF"},
    {"tagfilter", "imports and exports the host's tagged text"},
    {"textfill", "fills boxes with random placeholder text"},
    {"ttdownload", "downloads PostScript fonts at print time"},
    {"typeextras", "custom underlines, fractions and prices, line checks, kerning removal"},
    {"wordfilter", "imports and exports Word 6 to 2000 documents"},
    {"wpfilter", "imports WordPerfect 3.x and 6.x (5.x recognised) and exports 6.x"},
    {"xmlweave", "the XML workspace: tags layout content against a DTD, validates, exports XML"},
};

// Answers some text for each name, so a plug-in found in the folder but absent from the table is
// still listed. The pointer refers to static text and needs no freeing.
const char* DescriptionOf(const std::string& name) {
  // Exact names come first, so a table entry would win over the test prefixes below.
  for (const Described& d : kPlugins)
    if (name == d.name) return d.what;
  // rfind with position 0 can match at the start only, which makes it a prefix test: "testfilter2"
  // matches, "mytestfilter" does not.
  if (name.rfind("prb", 0) == 0 || name.rfind("testfilter", 0) == 0 || name == "xmlclient" || name == "clprobe")
    return "a test plug-in of the host's own tests";
  return "(no description)";
}

// Each row is an ID and its description, printed in this order. The null byte in the HYP row's
// text is spelled with an escaped backslash; a real one would end the string there.
const char* const kFakes[][2] = {
    {"VRPL", "the placeholder plug-in (the XML plug-in needs it; supplied with xmlweave)"},
    {"VLoP", "the web tools plug-in"},
    {"FLTA", "the tables plug-in"},
    {"VLOw", "the articles plug-in as the XML plug-in looks it up"},
    {"FOPI", "the OPI plug-in"},
    {"FCLR", "the colour plug-in as the PDF options dialog meets it"},
    {"HYP", "the hyperlinks plug-in (id 'HYP\\0')"},
    {"NMTS", "the style manager"},
    {"VFSp", "the host's spell-check service"},
    {"VSXs", "the scripting plug-in"},
    {"PRBP", "the peer of the host's test probes"},
};

// A type code as a user writes it: quoted when it holds a blank.
std::string Code(OSType t) {
  // Takes the four bytes from the highest down, which gives the letters in reading order:
  // 0x52544620 yields R, T, F and a blank, shown as 'RTF ' in quotes so that the blank is visible.
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char(uint8_t(t >> shift));
  return s.find(' ') != std::string::npos ? "'" + s + "'" : s;
}

// Groups the registry's offers by plug-in, imports before exports. It reads the registry and does
// not fill it, so the filters have to be registered before the help is printed.
void PrintFilters() {
  const FilterRegistry& f = filters();
  // A vector searched for duplicates, not a set, so the plug-ins stay in the order in which they
  // first appear among the offers.
  std::vector<std::string> names;
  for (const auto& o : f.imports)
    if (std::find(names.begin(), names.end(), o.plugin) == names.end()) names.push_back(o.plugin);
  // Adds the plug-ins that offer exports only; one that does both is in the list already and keeps
  // its place.
  for (const auto& o : f.exports)
    if (std::find(names.begin(), names.end(), o.plugin) == names.end()) names.push_back(o.plugin);
  // PrintHelp has printed the section's heading by now, so an empty registry gets a line of its
  // own rather than a bare heading.
  if (names.empty()) {
    std::printf("  (no text filter in the run tree)\n");
    return;
  }
  for (const std::string& n : names) {
    std::printf("  %s\n", n.c_str());
    for (const auto& o : f.imports) {
      // Offers not marked accepted are left out here and in the export loop. The plug-in's name is
      // printed before this test, so it can stand without lines below it.
      if (o.plugin != n || !o.accepted) continue;
      // The set drops suffixes that several signatures of one type repeat and puts the rest in
      // alphabetical order.
      std::set<std::string> suffixes;
      // A signature has to match both the plug-in and the type, as two plug-ins may well take the
      // same type with different suffixes.
      for (const TypeSignature& s : f.signatures)
        if (s.plugin == n && s.type == o.type && !s.suffix.empty()) suffixes.insert(cl::RomanToUtf8(s.suffix));
      std::string sx;
      // The first suffix opens the bracket and later ones add a comma: doc and dot give " (doc,
      // dot)". With no suffix the string stays empty, which is why the closing bracket below is
      // conditional.
      for (const std::string& s : suffixes) sx += (sx.empty() ? " (" : ", ") + s;
      if (!sx.empty()) sx += ")";
      // Six places fit a quoted four-letter code, so quoted and bare codes keep the names in one
      // column. Names are converted because the registry holds them in Mac Roman and the terminal
      // text is UTF-8.
      std::printf("    import %-6s %s%s\n", Code(o.type).c_str(), cl::RomanToUtf8(o.name).c_str(), sx.c_str());
    }
    for (const auto& o : f.exports)
      if (o.plugin == n && o.accepted)
        std::printf("    export %-6s %s\n", Code(o.type).c_str(), cl::RomanToUtf8(o.name).c_str());
  }
}

}  // namespace

void PrintHelp(const std::string& runTree) {
  // This text is itself the printf format, as is the options text at the end, so a percent sign
  // added to either must be doubled.
  std::printf(
      "usage: vfhost VERB ARGUMENTS [OPTIONS]\n"
      "       vfhost --plugin NAME... [OPTIONS]    loads the plug-ins, sets them up and quits\n"
      "vfhost is the stand-in host of the plug-ins: each verb runs one plug-in's main job\n"
      "on files, as the page-layout host would.\n\nverbs:\n");
  // Lists the forms only; the longer texts are left to PrintVerbHelp.
  for (const Page& p : kPages) std::printf("  %s\n", p.form);
  std::printf("'vfhost help VERB' shows a verb's page with an example.\n\nplug-ins (%s/Addendix):\n",
              runTree.c_str());
  std::vector<std::string> bundles;
  // With an error code the iterator does not throw when the folder is missing or cannot be opened:
  // it equals the end at once, and the help goes on with an empty plug-in list.
  std::error_code ec;
  // The bundle's name is its file name without .adx, the form in which kPlugins lists it; other
  // entries in the folder are passed over.
  for (const auto& e : std::filesystem::directory_iterator(runTree + "/Addendix", ec))
    if (e.path().extension() == ".adx") bundles.push_back(e.path().stem().string());
  // Directory order is unspecified, so sorting keeps the output the same from one system to the
  // next.
  std::sort(bundles.begin(), bundles.end());
  for (const std::string& b : bundles) std::printf("  %-12s %s\n", b.c_str(), DescriptionOf(b));
  std::printf("\nfilters, their import kinds and export type codes (for export --type):\n");
  PrintFilters();
  std::printf("\nfakes (host-side stand-ins of plug-ins outside the system, for --fake):\n");
  for (const auto& f : kFakes) std::printf("  %-5s %s\n", f[0], f[1]);
  // The exit statuses described here are the values of the enum in Program.h, 0 for kDone to 4 for
  // kTrap; a change there has to be repeated in this text. The same holds for the defaults of the
  // options.
  std::printf(
      "\noptions:\n"
      "  --plugin NAME...     the plug-ins to load (default: those the verb needs)\n"
      "  --fake ID            adds a fake before the plug-ins load (tests)\n"
      "  --add-hooks-first    runs add-hooks before setup (tests; a verb's own plug-ins\n"
      "                       always load so)\n"
      "  --language N         the host's language number\n"
      "  --host-version 0xV   the host version the plug-ins are told\n"
      "  --log FILE|-         writes every call between host and plug-ins to FILE\n"
      "                       (- standard output); no log is kept otherwise\n"
      "  --root DIR           the host's state folder: its disk, preferences, XML\n"
      "                       templates and the PDF bridge's folder (default\n"
      "                       $XDG_STATE_HOME/varlo, else ~/.local/state/varlo)\n"
      "  --help               this help; after a verb, the verb's page\n"
      "Work that runs longer than a second reports its progress on standard error.\n"
      "\nexit status:\n"
      "  0 done, 1 a usage error (xml validate: the document is invalid),\n"
      "  2 the job failed (the reason on standard error),\n"
      "  3 a plug-in asked a question (an alert) that nothing answered (what it\n"
      "    asked on standard error; menu --answers answers it)\n"
      "  4 a plug-in called a host function vfhost does not implement\n");
}

// Matches the verb exactly, with one exception: "xml" alone stands for each page whose verb begins
// with "xml ", so it prints both the validate and the export page. An unknown verb prints nothing
// and answers false, which leaves the error message to the caller.
bool PrintVerbHelp(const std::string& verb) {
  // Serves twice: it is the answer, and it tells the loop whether a page came before and a blank
  // line must separate the next one.
  bool any = false;
  for (const Page& p : kPages)
    if (verb == p.verb || (verb == "xml" && std::string(p.verb).rfind("xml ", 0) == 0)) {
      std::printf("%susage: vfhost %s\n%s", any ? "\n" : "", p.form, p.text);
      any = true;
    }
  return any;
}

// Writes to standard error, which keeps the message out of output a verb sends to standard output.
// The message goes through %s, so a percent sign in a user's argument is printed as it is.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "vfhost: %s\nTry 'vfhost --help'.\n", message.c_str());
  // Returned so that a caller can report the error and leave with the right status in a single
  // return statement.
  return kUsage;
}

}  // namespace vfhost::program
