// rmhost: a stand-in host that drives librastermill.so through its exported
// functions only, one verb per function, and prints one line per call.
//
//   rmhost [--workers N] (-e 'verb args; verb args' | SCRIPT)
//
// Commands are separated by ';' or new lines; '#' starts a comment; a word
// with blanks goes in double quotes. Every verb also answers to the name of
// the function it calls. The engine is started before the first command
// (Init, after the worker count is set) and stopped after the last
// (DeleteView of the views still open, then DeInit).
//
// Output: "ok" (followed by the values the call returned), "rc N: MEANING"
// for a result code (with the engine's message after "; engine: " when an
// exception stood behind it), or "exception <message>" (its causes' after
// it). rmhost stops at the first failure and exits 2 after a failure code,
// 3 after an exception, 1 on a usage error and 0 otherwise. SaveAs's 2
// (saved, more than one alpha channel) is a success: it prints "rc 2: ..."
// and goes on. A save that runs longer than a second reports its progress
// on standard error.

#include "Igc/IgcException.h"
#include "client/BrmClient.h"
// The level record's layout, which the Levels verb fills.
#include "ImfFilter1/ImfOp_LevelsAdjust.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// An engine exception is kept, not released (its count lives in the engine):
// rmhost stops soon after one. Not static, so that the store is kept.
IgcException* RmhostKeptFailure = nullptr;

namespace {

using Args = std::vector<std::string>;


// Thrown for bad command-line words, bad verb arguments and files that cannot be read or written.
// main prints the text on standard error and exits 1, which keeps these apart from result codes
// (2) and engine exceptions (3).
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The outcome of one command.
enum class Outcome { Ok, Failed };

// The state the verbs share from one command to the next. It is created before the first command
// and outlives a failure, so that main can still delete the views in it.
struct Host {
    std::vector<long> views;  // every view made, 0 once deleted
    // Index into views. It means something only once views is not empty, which view() checks
    // before using it.
    size_t current = 0;
    // The path that info falls back to. open and specs set it after a result of 0, so a failed
    // open leaves the earlier path in place.
    std::string lastPath;

    // Returns the slot itself and not a copy, so close hands DeleteView the entry of views. The
    // reference is good only until the next push_back, which may move the vector's storage.
    long& view()
    {
        if (views.empty())
            throw Usage("no view: open one first");
        return views[current];
    }
};

// Takes a whole decimal word or nothing: "12" gives 12, while "12x" stops at the x and is refused.
long ToLong(std::string const& s)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look out of range.
    errno = 0;
    long const v = std::strtol(s.c_str(), &end, 10);
    // The empty test is needed on its own: for an empty word end points at the terminating zero,
    // which would pass as a complete number 0.
    if (s.empty() || *end != '\0' || errno != 0)
        throw Usage("not an integer: " + s);
    return v;
}

// The same checks as ToLong for a floating-point word. A value out of range, such as 1e999, sets
// errno and is refused rather than passed on as infinity.
double ToDouble(std::string const& s)
{
    char* end = nullptr;
    errno = 0;
    double const v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end != '\0' || errno != 0)
        throw Usage("not a number: " + s);
    return v;
}

// lo and hi count the arguments after the verb. a[0] is the verb's own word, and Parse drops empty
// commands, so size() - 1 cannot wrap below zero.
void Need(Args const& a, size_t lo, size_t hi, char const* form)
{
    if (a.size() - 1 < lo || a.size() - 1 > hi)
        throw Usage(std::string("usage: ") + form);
}

void WriteFile(std::string const& path, std::string const& bytes)
{
    // A stream that failed to open stays failed through the write, so the one test after it
    // catches a bad path too.
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), std::streamsize(bytes.size()));
    if (!f)
        throw Usage("cannot write " + path);
}

// The result codes of the exported functions and what each means.
struct CodeMeaning {
    long code;
    char const* meaning;
};
// MeaningOf searches this table and PrintUsage prints it in this order, so a new code needs only a
// new row. 0 has no row because Code answers it before looking here.
CodeMeaning const CodeMeanings[] = {
    {1, "the operation failed with an engine exception, which was caught"},
    {-9, "the file named by the path does not exist"},
    {2, "saved; the image had more than one alpha channel"},
    {-6, "the save failed for any other reason; the output file was deleted"},
    {-7, "the save failed writing the output file"},
    {-8, "the save failed opening the output file (or the engine holds that file)"},
    {-10, "the block is smaller than the current state's bytes; nothing was copied"},
};

char const* MeaningOf(long rc)
{
    for (CodeMeaning const& m : CodeMeanings)
        if (m.code == rc)
            return m.meaning;
    // Code streams the result directly, so an unlisted code gets a text and not a null pointer.
    return "an unknown result code";
}

// A result code: 0 is "ok", anything else "rc N: MEANING", with the engine's
// message when an exception stood behind the code.
Outcome Code(long rc, bool twoIsSuccess = false)
{
    if (rc == 0) {
        std::cout << "ok\n";
        return Outcome::Ok;
    }
    std::cout << "rc " << rc << ": " << MeaningOf(rc);
    // No message may come as null or as an empty string. Both are tested, since a null pointer
    // must not be streamed.
    if (char const* const why = Test_LastFailureMessage(); why && *why)
        std::cout << "; engine: " << why;
    std::cout << '\n';
    // Only the verdict changes with twoIsSuccess: a 2 is printed as "rc 2: ..." either way, but
    // with the flag set main goes on to the next command.
    return twoIsSuccess && rc == 2 ? Outcome::Ok : Outcome::Failed;
}

// Progress of a save on standard error, once it has run a second, at each
// tenth of its pixels. The notices come on the engine's threads.
std::atomic<int64_t> SaveStartMs{0};
// The highest tenth printed for the current save. SaveProgress only raises it, through a
// compare-exchange, and SaveWatch sets it back to 0.
std::atomic<int> SaveTenthsShown{0};

// The steady clock does not jump when the system time is changed. Its origin is arbitrary, so only
// differences between two calls mean anything.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// RMHOST_PROGRESS_AFTER_MS changes the second, for tests.
int64_t ProgressAfterMs()
{
    // A function-local static is initialised once, even with several threads calling, so the
    // environment is read a single time. An unset or empty variable gives 1000; text that is not a
    // number gives 0, which reports from the start.
    static int64_t const ms = [] {
        char const* const s = std::getenv("RMHOST_PROGRESS_AFTER_MS");
        return s && *s ? std::strtoll(s, nullptr, 10) : 1000;
    }();
    return ms;
}

// The hook the engine calls, possibly from several threads at once, so it works on the two atomics
// alone and takes no lock.
void SaveProgress(double fractionDone)
{
    if (NowMs() - SaveStartMs.load() < ProgressAfterMs())
        return;
    // The conversion cuts towards zero: 0.37 becomes 3 and is shown as 30%. Below 0.1 the result
    // is 0, which is not above the starting value, so 0% is not printed.
    int const tenths = int(fractionDone * 10.0);
    int shown = SaveTenthsShown.load();
    // The thread that raises the counter prints; the others stay silent. A failed exchange reloads
    // shown, so if two threads bring 3 while 2 is shown, the loser sees 3 and leaves the loop. The
    // weak form may also fail for no reason, and then the loop simply tries again.
    while (tenths > shown)
        if (SaveTenthsShown.compare_exchange_weak(shown, tenths)) {
            // Printed on standard error, which keeps the one line per call on standard output
            // intact.
            std::fprintf(stderr, "rmhost: saving: %d%%\n", tenths * 10);
            return;
        }
}

// Starts the progress of one save; its report ends with it.
struct SaveWatch {
    SaveWatch()
    {
        // Called for its side effect: the environment variable is read here, on the calling
        // thread, before the hook can run on an engine thread.
        ProgressAfterMs();
        SaveStartMs.store(NowMs());
        SaveTenthsShown.store(0);
        // Installed last, so that the first notice already finds the new start time and the
        // cleared counter.
        Test_SaveProgressHook(&SaveProgress);
    }
    // Runs as well when the save leaves by an exception, so the hook does not stay installed for
    // later commands.
    ~SaveWatch() { Test_SaveProgressHook(nullptr); }
    // A copy would remove the hook at its own end while the first watch was still in use.
    SaveWatch(SaveWatch const&) = delete;
    SaveWatch& operator=(SaveWatch const&) = delete;
};

// One row of the command table: main matches the command's word against names and calls run, and
// PrintUsage prints form and names.
struct Verb {
    std::vector<char const*> names;  // the function's own name last
    char const* form;
    // Receives the whole command, so a[0] is the verb and the arguments start at a[1]. Failed, or
    // an exception, ends the run.
    std::function<Outcome(Host&, Args const&)> run;
};

// Builds the table that main searches. The .inc files are included inside this function's body, so
// their text is compiled here with v, query and history in scope. main keeps pointers into the
// returned vector, so it must not change once commands have been matched.
std::vector<Verb> Verbs()
{
    std::vector<Verb> v;
    v.push_back({{"init", "Init"}, "init", [](Host&, Args const& a) {
                     Need(a, 0, 0, "init");
                     // main has already called Init before the first command, so this is a further
                     // call on a started engine.
                     Init();
                     std::cout << "ok\n";
                     return Outcome::Ok;
                 }});
    v.push_back({{"deinit", "DeInit"}, "deinit", [](Host&, Args const& a) {
                     Need(a, 0, 0, "deinit");
                     // main still calls DeInit after the last command, whether or not this verb
                     // was used.
                     DeInit();
                     std::cout << "ok\n";
                     return Outcome::Ok;
                 }});
    v.push_back({{"info", "OpenImage"}, "info [PATH]  (the last opened file without PATH)",
                 [](Host& h, Args const& a) {
                     Need(a, 0, 1, "info [PATH]");
                     std::string const path = a.size() > 1 ? a[1] : h.lastPath;
                     // The braces zero every field, so nothing indeterminate is printed for a
                     // field that the call leaves alone.
                     Brastomil::ImageProperties p{};
                     long const rc = OpenImage(path.c_str(), &p);
                     if (rc != 0)
                         return Code(rc);
                     std::cout << "ok depth " << p.imageDepth << " transIndex " << p.imageTransIndex << " alpha "
                               << int(p.hasAlpha) << " pixelType " << p.pixelType << " indexed "
                               << int(p.imageIsIndexed) << " unSupported " << int(p.unSupported) << " layers "
                               << int(p.hasLayers) << " paths " << p.pathCount << " clipPath "
                               << int(p.imageHasClipPath) << '\n';
                     return Outcome::Ok;
                 }});
    v.push_back({{"open", "CreateView"}, "open PATH RESOLUTION  (RESOLUTION in pixels per inch, -1: the file's)",
                 [](Host& h, Args const& a) {
                     Need(a, 2, 2, "open PATH RESOLUTION");
                     long handle = 0;
                     int const rc = CreateView(a[1].c_str(), ToDouble(a[2]), handle);
                     // Only a view that was really made gets a slot, so a failed open neither uses
                     // up a number nor changes the current view.
                     if (rc == 0) {
                         h.views.push_back(handle);
                         h.current = h.views.size() - 1;
                         h.lastPath = a[1];
                     }
                     return Code(rc);
                 }});
    v.push_back({{"specs", "CreatePictureSpecs"}, "specs PATH RESOLUTION", [](Host& h, Args const& a) {
                     Need(a, 2, 2, "specs PATH RESOLUTION");
                     // CreatePictureSpecs takes the view as a pointer where the other calls take a
                     // long, so the handle is converted back. A view must already be open, or
                     // h.view() throws.
                     BrmClientView* view = reinterpret_cast<BrmClientView*>(h.view());
                     long const rc = CreatePictureSpecs(a[1].c_str(), ToDouble(a[2]), view);
                     if (rc == 0)
                         h.lastPath = a[1];
                     return Code(rc);
                 }});
    v.push_back({{"clone", "CreateViewClone"}, "clone  (the clone becomes the current view)",
                 [](Host& h, Args const& a) {
                     Need(a, 0, 0, "clone");
                     long clone = 0;
                     CreateViewClone(h.view(), clone);
                     // Added only after the call: push_back may move the vector's storage, and the
                     // reference from h.view() would then dangle. An exception from the call also
                     // leaves the list as it was.
                     h.views.push_back(clone);
                     h.current = h.views.size() - 1;
                     std::cout << "ok view " << h.current << '\n';
                     return Outcome::Ok;
                 }});
    v.push_back({{"view"}, "view N  (makes the N-th view made, from 0, the current one)",
                 [](Host& h, Args const& a) {
                     Need(a, 1, 1, "view N");
                     long const n = ToLong(a[1]);
                     // The order matters: the sign is tested before the cast, which would turn -1
                     // into a huge index, and the bound before the slot is read. With two views
                     // made, 0 and 1 pass the bound and 2 is refused.
                     if (n < 0 || size_t(n) >= h.views.size() || h.views[size_t(n)] == 0)
                         throw Usage("no view " + a[1]);
                     h.current = size_t(n);
                     std::cout << "ok\n";
                     return Outcome::Ok;
                 }});
    v.push_back({{"close", "DeleteView"}, "close", [](Host& h, Args const& a) {
                     Need(a, 0, 0, "close");
                     // current stays on this slot after the call. Slots are not removed, so the
                     // numbers of the other views do not shift, and a script picks its next view
                     // with view N.
                     long& handle = h.view();
                     if (handle == 0)
                         throw Usage("the current view is already deleted");
                     DeleteView(handle);
                     std::cout << "ok\n";
                     return Outcome::Ok;
                 }});
    // Adds a verb without arguments that prints values of the current view. v is captured by
    // reference only in this helper, which is used while Verbs runs; the stored lambda holds
    // copies of verb and print, because it is called after Verbs has returned.
    auto query = [&v](char const* verb, char const* fn, char const* form, std::function<void(long)> print) {
        v.push_back({{verb, fn}, form, [verb, print](Host& h, Args const& a) {
                         Need(a, 0, 0, verb);
                         std::cout << "ok";
                         print(h.view());
                         std::cout << '\n';
                         return Outcome::Ok;
                     }});
    };
    query("size", "GetOriginalWidthHeight",
          "size  (prints the width and height of the image when the view was made)", [](long view) {
              Brastomil::ImageRect const r = GetOriginalWidthHeight(view);
              std::cout << ' ' << r.imageWidth << ' ' << r.imageHeight;
          });
    query("dpi", "GetDPI", "dpi  (prints the file's horizontal and vertical resolution)", [](long view) {
        Brastomil::ImageResolution const r = GetDPI(view);
        std::cout << ' ' << r.xResolution << ' ' << r.yResolution;
    });
    query("depth", "GetImageDepth", "depth  (prints the bits per component)",
          [](long view) { std::cout << ' ' << GetImageDepth(view); });
    query("hastrans", "ImageHasTransIndex", "hastrans  (prints 1 when the file has a transparency index)",
          [](long view) { std::cout << ' ' << int(ImageHasTransIndex(view)); });
    query("hasalpha", "ImageHasAlpha", "hasalpha  (prints 1 when the file has alpha)",
          [](long view) { std::cout << ' ' << int(ImageHasAlpha(view)); });
    query("alphacount", "AlphaChannelCount", "alphacount  (prints the number of alpha channels)",
          [](long view) { std::cout << ' ' << AlphaChannelCount(view); });
    query("pixeltype", "GetPixelType", "pixeltype  (prints 0 RGB, 1 CMYK, 2 greyscale, of the current state)",
          [](long view) { std::cout << ' ' << GetPixelType(view); });
    query("undolen", "UndoLength", "undolen  (prints how many steps can be undone)",
          [](long view) { std::cout << ' ' << UndoLength(view); });
    v.push_back({{"pixels", "GetImageData"}, "pixels OUT.ppm  (the view's buffer, BGR turned into RGB)",
                 [](Host& h, Args const& a) {
                     Need(a, 1, 1, "pixels OUT.ppm");
                     long w = 0, ht = 0, depth = 0, len = 0;
                     void const* data = GetImageData(w, ht, depth, len, h.view());
                     std::cout << "ok " << w << ' ' << ht << ' ' << depth << ' ' << len << '\n';
                     // A view without a buffer is not an error: the line of values has been
                     // printed and no file is written.
                     if (data == nullptr || len == 0)
                         return Outcome::Ok;
                     // The loop below reads three bytes for every pixel with no padding between
                     // rows, so a 4 x 2 image needs 24 bytes. A longer buffer is accepted and its
                     // tail is left out of the file.
                     if (w <= 0 || ht <= 0 || len < w * ht * 3)
                         throw Usage("the buffer holds " + std::to_string(len) + " bytes, fewer than " +
                                     std::to_string(w) + " x " + std::to_string(ht) + " x 3");
                     // P6 is the binary PPM form; 255 as the largest value means one byte per
                     // component.
                     std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(ht) + "\n255\n";
                     uint8_t const* p = static_cast<uint8_t const*>(data);
                     for (long i = 0; i < w * ht; ++i, p += 3) {
                         // The buffer holds blue, green, red and PPM wants red first, so the bytes
                         // 10 20 30 are written as 30 20 10.
                         out.push_back(char(p[2]));
                         out.push_back(char(p[1]));
                         out.push_back(char(p[0]));
                     }
                     WriteFile(a[1], out);
                     return Outcome::Ok;
                 }});
    v.push_back({{"free", "FreeRasterData"}, "free", [](Host& h, Args const& a) {
                     Need(a, 0, 0, "free");
                     FreeRasterData(h.view());
                     std::cout << "ok\n";
                     return Outcome::Ok;
                 }});
    v.push_back({{"current", "GetCurrentRasterInfo"},
                 "current  (the current state, after crops and rotations: width height bytes-per-pixel "
                 "byte-count; size and the other queries report the image as opened)",
                 [](Host& h, Args const& a) {
                     Need(a, 0, 0, "current");
                     Brastomil::CurrentRasterInfo const c = GetCurrentRasterInfo(h.view());
                     std::cout << "ok " << c.width << ' ' << c.height << ' ' << c.bytesPerPixel << ' ' << c.byteCount
                               << '\n';
                     return Outcome::Ok;
                 }});
    v.push_back({{"raster", "GetCurrentRasterData", "GetCurrentRasterDataChecked"},
                 "raster OUT.raw [BYTES]  (BYTES: the block's size, by default the current state's byte count; "
                 "a smaller block is refused)",
                 [](Host& h, Args const& a) {
                     Need(a, 1, 2, "raster OUT.raw [BYTES]");
                     long const view = h.view();
                     int64_t const bytes = a.size() > 2 ? ToLong(a[2]) : GetCurrentRasterInfo(view).byteCount;
                     // Tested before the cast to size_t, where -1 would become an enormous
                     // allocation.
                     if (bytes < 0)
                         throw Usage("negative byte count");
                     // Filled with zeros and exactly BYTES long, which is the size told to the
                     // engine. The file gets the whole block, so its length is BYTES even when
                     // that is more than the state needs.
                     std::string block(size_t(bytes), '\0');
                     long const rc = GetCurrentRasterDataChecked(view, block.data(), bytes);
                     if (rc != 0)
                         return Code(rc);
                     // Written before the "ok" line, so a file that cannot be written does not
                     // leave a success on standard output.
                     WriteFile(a[1], block);
                     std::cout << "ok " << bytes << '\n';
                     return Outcome::Ok;
                 }});
    v.push_back({{"createraster", "CreateRasterData"}, "createraster", [](Host& h, Args const& a) {
                     Need(a, 0, 0, "createraster");
                     CreateRasterData(h.view());
                     std::cout << "ok\n";
                     return Outcome::Ok;
                 }});
    v.push_back({{"pixel", "GetCMYKImagePixel"},
                 "pixel X Y [USEMAXSCALE]  (prints r g b c m y k; -1 where nothing was written)",
                 [](Host& h, Args const& a) {
                     Need(a, 2, 3, "pixel X Y [USEMAXSCALE]");
                     // -1 marks a component that the call did not write; both colours start that
                     // way because a call may fill only one of them.
                     Brastomil::BoxBackgroundColor rgb{-1, -1, -1};
                     Brastomil::BoxBackgroundCMYKColor cmyk{-1, -1, -1, -1};
                     // Reduced to 0 or 1: any other number counts as 1, and so does leaving the
                     // argument out.
                     unsigned char const useMax = a.size() > 3 ? (unsigned char)(ToLong(a[3]) != 0) : 1;
                     GetCMYKImagePixel(h.view(), ToLong(a[1]), ToLong(a[2]), rgb, cmyk, 1.0, useMax);
                     std::cout << "ok " << rgb.redColor << ' ' << rgb.greenColor << ' ' << rgb.blueColor << ' '
                               << cmyk.cyanColor << ' ' << cmyk.magentaColor << ' ' << cmyk.yellowColor << ' '
                               << cmyk.blackColor << '\n';
                     return Outcome::Ok;
                 }});
    // Adds a verb with one count for a function taking a view and an int. The count is passed on
    // as it stands, negative values included, since clear gives -1 and -2 meanings of their own.
    auto history = [&v](char const* verb, char const* fn, char const* form, void (*call)(long, int)) {
        v.push_back({{verb, fn}, form, [form, call](Host& h, Args const& a) {
                         Need(a, 1, 1, form);
                         call(h.view(), int(ToLong(a[1])));
                         std::cout << "ok\n";
                         return Outcome::Ok;
                     }});
    };
    history("undo", "Undo", "undo COUNT  (undoes up to COUNT steps)", &Undo);
    history("redo", "Redo", "redo COUNT  (redoes up to COUNT steps)", &Redo);
    history("clear", "Clear", "clear COUNT  (undoes -1: every step, -2: all but one, else up to COUNT)", &Clear);
    v.push_back({{"save", "Save"}, "save", [](Host& h, Args const& a) {
                     Need(a, 0, 0, "save");
                     // It needs a name: an unnamed temporary would end with this statement and
                     // remove the hook before the save began.
                     SaveWatch const watch;
                     Save(h.view());
                     std::cout << "ok\n";
                     return Outcome::Ok;
                 }});
    v.push_back({{"saveas", "SaveAs"},
                 "saveas PATH TYPE COLORMODE XSCALE YSCALE RESOLUTION  (codes below; XSCALE and YSCALE are passed "
                 "on and not used; RESOLUTION -1: the file's, else above 0)",
                 [](Host& h, Args const& a) {
                     Need(a, 6, 6, "saveas PATH TYPE COLORMODE XSCALE YSCALE RESOLUTION");
                     SaveWatch const watch;
                     int const rc = SaveAs(h.view(), a[1].c_str(), ToLong(a[2]), ToLong(a[3]), ToDouble(a[4]),
                                           ToDouble(a[5]), ToDouble(a[6]));
                     // Of the codes, 2 alone lets the script go on here. -6 to -8 end it with exit
                     // status 2.
                     return Code(rc, true);
                 }});
#include "RmhostFilterVerbs.inc"
#include "RmhostEditVerbs.inc"
    return v;
}

// Compares without regard to case, so createview finds CreateView. The equal lengths checked first
// keep the index inside b, and the casts are needed because tolower is undefined for a negative
// char.
bool SameName(std::string const& a, char const* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

// Commands split at ';' and new lines outside quotes, words at blanks.
std::vector<Args> Parse(std::string const& text)
{
    // A single pass over the characters with three flags. For example, open "a b.tif" -1; size #
    // note gives the two commands {open, a b.tif, -1} and {size}.
    std::vector<Args> out;
    Args cur;
    std::string word;
    // inWord is kept apart from word being empty, so that a pair of quotes with nothing between
    // them still counts as an argument.
    bool inWord = false, quoted = false, comment = false;
    auto endWord = [&] {
        if (inWord)
            cur.push_back(word);
        word.clear();
        inWord = false;
    };
    auto endCommand = [&] {
        endWord();
        // Blank lines, comment lines and doubled semicolons end here without a command. Every
        // command handed out therefore has at least its verb, which Need and main rely on.
        if (!cur.empty())
            out.push_back(cur);
        cur.clear();
    };
    for (char c : text) {
        if (comment) {
            // A comment ends only at the new line, so a ';' inside it does not start a command.
            // The new line also ends the command that stood before the '#'.
            if (c == '\n') {
                comment = false;
                endCommand();
            }
            continue;
        }
        if (quoted) {
            // Inside quotes blanks, ';', '#' and new lines are plain characters. There is no
            // escape, so a word cannot contain a double quote.
            if (c == '"')
                quoted = false;
            else
                word.push_back(c);
            continue;
        }
        if (c == '"') {
            // A quote does not end the word it touches: a"b c"d becomes the single word ab cd.
            quoted = inWord = true;
        } else if (c == '#' && !inWord) {
            // Only a '#' at the start of a word opens a comment; in a#b it is part of the word.
            comment = true;
        } else if (c == ';' || c == '\n') {
            endCommand();
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // The carriage return counts as a blank, so scripts with Windows line ends read the
            // same.
            endWord();
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (quoted)
        throw Usage("unterminated quote");
    // The last command needs no separator after it, so it is closed here.
    endCommand();
    return out;
}

// Written to standard output for --help and to standard error after a bad command line. The verbs
// come from the table itself, so an added verb shows up without a change here.
void PrintUsage(std::ostream& os, std::vector<Verb> const& verbs)
{
    os << "usage: rmhost [--workers N] (-e 'COMMANDS' | SCRIPT)\n"
          "  --workers N  the engine's worker threads (0: the calling thread does the work)\n"
          "Commands are separated by ';' or new lines; '#' starts a comment; a word with\n"
          "blanks goes in double quotes. Each call prints one line: \"ok\" and the values\n"
          "returned, \"rc N: MEANING\" for a failure code, \"exception MESSAGE\".\n"
          "\nverbs (each also by its function's name, in brackets):\n";
    for (Verb const& v : verbs) {
        os << "  " << v.form << "  ";
        // The verb's own word first, then every function it also answers to.
        for (size_t i = v.names.size() > 1 ? 1 : 0; i < v.names.size(); ++i)
            os << " [" << v.names[i] << "]";
        os << '\n';
    }
    os << "\nsaveas TYPE:\n"
          "  0 TIFF uncompressed, 1 TIFF LZW, 2 JPEG quality 95, 3 JPEG 80, 4 JPEG 70,\n"
          "  5 JPEG 55, 6 JPEG 40, 7 BMP, 8 EPS, 9 GIF, 10 PICT, 11 PCX, 12 PNG, 13 SCT\n"
          "saveas COLORMODE:\n"
          "  0 the image's own, 1 CMYK, 2 RGB, 3 greyscale, 4 black and white (1 bit)\n"
          "\nresult codes:\n";
    for (CodeMeaning const& m : CodeMeanings)
        os << "  " << m.code << "  " << m.meaning << (m.code == 2 ? " (a success)" : "") << '\n';
    os << "\nexit status:\n"
          "  0 every command succeeded, 1 a usage error, 2 a failure code, 3 an engine exception\n"
          "A save running longer than a second reports its progress on standard error.\n";
}

}  // namespace

// Works in stages: read the arguments, parse and match every command, then start the engine, run
// and stop it. An unknown verb or open quote anywhere thus ends the program before the engine has
// started.
int main(int argc, char** argv)
{
    std::vector<Verb> const verbs = Verbs();
    // -1 stands for no --workers, and the engine's own setting is then left alone. 0 is a real
    // value, so it cannot serve as the mark.
    int workers = -1;
    std::string text;
    // Separate from text being empty: an empty script is accepted and just starts and stops the
    // engine. It also refuses a second -e or script.
    bool haveText = false;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string const arg = argv[i];
            // Without a value after it, --workers matches no branch below and is reported as an
            // unexpected argument.
            if (arg == "--workers" && i + 1 < argc) {
                workers = int(ToLong(argv[++i]));
                if (workers < 0)
                    throw Usage("--workers takes a count of 0 or more");
            } else if (arg == "-e" && i + 1 < argc && !haveText) {
                text = argv[++i];
                haveText = true;
            } else if (arg == "-h" || arg == "--help") {
                PrintUsage(std::cout, verbs);
                return 0;
            } else if (!haveText && !arg.empty() && arg[0] != '-') {
                std::ifstream f(arg, std::ios::binary);
                if (!f)
                    throw Usage("cannot read " + arg);
                std::ostringstream s;
                s << f.rdbuf();
                text = s.str();
                haveText = true;
            } else {
                throw Usage("unexpected argument " + arg);
            }
        }
        if (!haveText)
            throw Usage("no commands");
    } catch (Usage const& u) {
        std::cerr << "rmhost: " << u.what() << '\n';
        PrintUsage(std::cerr, verbs);
        return 1;
    }

    std::vector<Args> commands;
    std::vector<Verb const*> chosen;
    try {
        commands = Parse(text);
        for (Args const& c : commands) {
            Verb const* verb = nullptr;
            // The search does not stop at a match, so if two rows shared a name the later one
            // would win.
            for (Verb const& v : verbs)
                for (char const* n : v.names)
                    if (SameName(c[0], n))
                        verb = &v;
            if (!verb)
                throw Usage("unknown verb " + c[0]);
            // Kept in step with commands: chosen[i] runs commands[i].
            chosen.push_back(verb);
        }
    } catch (Usage const& u) {
        std::cerr << "rmhost: " << u.what() << '\n';
        return 1;
    }

    // Flushes after each output, so the lines already printed are not lost if the process dies in
    // a later call, and they keep their order with standard error.
    std::cout.setf(std::ios::unitbuf);
    if (workers >= 0)
        Test_NumWorkers(workers);
    Host host;
    int status = 0;
    try {
        Init();
        for (size_t i = 0; i < commands.size(); ++i) {
            // A wrong number of arguments or a bad number shows only here, when the verb runs, so
            // the commands before it have already taken effect.
            if (chosen[i]->run(host, commands[i]) == Outcome::Failed) {
                status = 2;
                break;
            }
        }
    } catch (IgcException* e) {
        RmhostKeptFailure = e;
        std::cout << "exception " << Test_ExceptionText(e) << '\n';
        status = 3;
    } catch (Usage const& u) {
        std::cerr << "rmhost: " << u.what() << '\n';
        status = 1;
    }
    // Reached after success, a failure code or a caught exception alike. An exception while
    // deleting a view skips the remaining views and DeInit.
    try {
        for (long& v : host.views)
            if (v != 0)
                DeleteView(v);
        DeInit();
    } catch (IgcException* e) {
        RmhostKeptFailure = e;
        std::cerr << "rmhost: while stopping: " << e->what() << '\n';
        // An earlier failure keeps its own exit status; trouble while stopping counts only if all
        // had gone well until then.
        if (status == 0)
            status = 3;
    }
    return status;
}
