// The XML preview: a workspace read from XML with its DTD, previewed in the
// plug-in's dialog as scripted steps drive it; the bold stretches against
// the test's own scan of the text, resizing and the remembered rectangle.
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ShellKit.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLPreview.h"
#include "xmlweave/XMLTree.h"

namespace {

using vfhost::host;
using Stretches = std::vector<std::pair<long, long>>;

constexpr int32_t kPreview = 21200;

// Covers text and attribute values with entities, an empty element without attributes of its own,
// and k, whose default gives both e elements a value that isn't written in the source.
const char kSource[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE doc ["
    "<!ELEMENT doc (title, e*)><!ELEMENT title (#PCDATA)><!ELEMENT e EMPTY>"
    "<!ATTLIST title lang CDATA #IMPLIED>"
    "<!ATTLIST e id ID #IMPLIED c CDATA #IMPLIED k (x|y) \"x\">"
    "]>"
    "<doc><title lang=\"en\">Fish &amp; chips</title><e id=\"a\" c=\"1 &lt; 2\"/><e/></doc>";

// The markup as a reader sees it: "<" with the name and the character
// after it, whole end tags, each attribute's name with `="`, each closing
// quote (with the ">" after the last attribute).
Stretches Scan(const std::string& t) {
  // Relies on well-formed text as the preview writes it: one space before each attribute, no
  // spaces around the equals sign, double quotes. A missing delimiter isn't checked for.
  Stretches out;
  for (size_t i = 0; i < t.size(); ++i) {
    // The prolog and the document type are passed over, as they aren't drawn bold.
    if (t[i] != '<' || i + 1 >= t.size() || t[i + 1] == '!' || t[i + 1] == '?') continue;
    if (t[i + 1] == '/') {
      const size_t close = t.find('>', i);
      out.push_back({long(i), long(close + 1)});
      i = close;
      continue;
    }
    // For <title lang="en"> this finds the space at 6 and gives 0 to 7. The loop then adds 7 to 13
    // for the name with its opening quote, and 15 to 17 for the closing quote with the bracket.
    size_t k = t.find_first_of(" >", i);
    out.push_back({long(i), long(k + 1)});
    while (t[k] == ' ') {
      const size_t eq = t.find("=\"", k);
      out.push_back({long(k + 1), long(eq + 2)});
      const size_t quote = t.find('"', eq + 2);
      const bool last = t[quote + 1] == '>';
      out.push_back({long(quote), long(quote + (last ? 2 : 1))});
      // Either the space before the next attribute, which keeps the loop going, or the end of the
      // tag.
      k = quote + 1;
    }
    i = k;
  }
  return out;
}

// Touching stretches joined, as the runs show them.
Stretches Joined(const Stretches& s) {
  Stretches out;
  for (const auto& p : s) {
    // The stretches come in order, so comparing with the last one is enough: 0 to 7, 7 to 13 and
    // 15 to 17 become 0 to 13 and 15 to 17.
    if (!out.empty() && out.back().second == p.first)
      out.back().second = p.second;
    else
      out.push_back(p);
  }
  return out;
}

class Preview : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    DocRead::sReportErrors = 0;
    const std::string path = disk() + "/Documents/src.xml";
    std::ofstream(path, std::ios::binary) << kSource;
    // Queued before Open, since the alert comes up while the file is being opened.
    host().alertAnswers().push_back(1);  // open the foreign file
    DocRead r;
    // The path is passed as a Pascal string with its length in one byte, so the test disk's path
    // may not exceed 255 bytes.
    ASSERT_TRUE(r.Open(U16String(reinterpret_cast<const uint8_t*>((char(path.size()) + path).c_str()),
                                 U16String::kDefault),
                       DocRead::kOPENF_SURPRESSPROMPT));
    host().alerts().clear();
    // The tree passes from the reader to the fixture, so it is still there when r goes out of
    // scope at the end of SetUp.
    tree_.reset(r.MoveXMLOwnership());
    ASSERT_TRUE(tree_);
  }
  void TearDown() override {
    // The tree does not own its DTD.
    DTDTree* dtd = tree_ ? tree_->GetDTD() : nullptr;
    tree_.reset();
    delete dtd;
    VEdit::ShutDown();
    ShellTest::TearDown();
  }
  // Elements and attributes with a value, over the document element.
  void CountMarkup(XMLItem* item, int& elements, int& valued) {
    // Goes along the siblings and calls itself for the children. Items other than elements are
    // skipped, with anything below them.
    for (; item; item = item->GetNext()) {
      if (item->GetItemType() != kXMLElement) continue;
      ++elements;
      if (XMLAttList* list = item->GetAttList())
        for (int32_t i = 0; i < list->CountArrayItems(); ++i) valued += list->GetAt(i)->GetValue() != nullptr;
      CountMarkup(item->GetChildItem(), elements, valued);
    }
  }
  static std::string Text(VEdit& f) {
    VEHandle h = f.GetVEHandle();
    // The length comes from the record, as the text isn't taken to end in a zero byte.
    return std::string(*(**h).text, size_t((**h).length));
  }
  // The bold runs of the field.
  static Stretches Bold(VEdit& f) {
    Stretches out;
    VEHandle h = f.GetVEHandle();
    const auto* runs = reinterpret_cast<const VERUNREC*>(*(**h).runs);
    // A run holds its length but not its place, so the position is summed up. Runs of 7 bold, 3
    // plain and 5 bold give 0 to 7 and 10 to 15.
    long at = 0;
    for (int32_t i = 0; i < (**h).runCount; ++i) {
      VESTYLEREC s{};
      vegetstyle(runs[i].style, &s);
      // Bit 1 of the face is bold in QuickDraw's styles.
      if (s.face & 1) out.push_back({at, at + runs[i].length});
      at += runs[i].length;
    }
    // Neighbouring runs may both be bold, so they are joined before they are compared with the
    // scan.
    return Joined(out);
  }

  std::unique_ptr<XMLTree> tree_;
};

TEST_F(Preview, TheMarkupIsBoldWhereTheTextHasIt) {
  XMLPreview preview(tree_.get(), 0);
  // Set at the end of the scripted step. A failed ASSERT there leaves just the lambda, and a step
  // that never ran would go unnoticed without this.
  bool checked = false;
  // Message 12 comes first because the preview makes its text on it. Before that there is nothing
  // to look at.
  vfhost::dialogs().script(kPreview, {vfhost::message(12), vfhost::act([&](vfhost::Dialog& d) {
                                        VEdit* f = preview.GetField();
                                        ASSERT_NE(f, nullptr);
                                        const std::string text = Text(*f);
                                        ASSERT_NE(text.find("Fish &amp; chips"), std::string::npos);
                                        const Stretches scan = Scan(text);
                                        Stretches pairs;
                                        // A flat list of start, end, start, end, so it is read two
                                        // at a time.
                                        const ArrayOfPtrsTo<long>& o = preview.GetOffsets();
                                        for (int32_t i = 0; i + 1 < o.CountArrayItems(); i += 2)
                                          pairs.push_back({*o.GetAt(i), *o.GetAt(i + 1)});
                                        // The offsets are compared stretch by stretch, but the
                                        // runs only when joined, since a run doesn't show where
                                        // two touching stretches meet.
                                        EXPECT_EQ(pairs, scan);
                                        EXPECT_EQ(Bold(*f), Joined(scan));
                                        int elements = 0, valued = 0;
                                        CountMarkup(tree_->GetXMLRoot(), elements, valued);
                                        // Two stretches for an element, its start and end tag, and
                                        // two for an attribute, before and after the value. The
                                        // four elements and five values here make 18.
                                        EXPECT_EQ(pairs.size(), size_t(2 * elements + 2 * valued));
                                        EXPECT_EQ(valued, 5);  // with the default of k on both e
                                        // Read-only, shown.
                                        EXPECT_TRUE((**f->GetVEHandle()).state & VESTAT_LOCKED);
                                        EXPECT_TRUE(d.item(2)->enabled);
                                        checked = true;
                                      }),
                                      vfhost::ok()});
  preview.ShowPreview();
  EXPECT_TRUE(checked);
  EXPECT_EQ(preview.GetError(), 0);
  EXPECT_TRUE(host().errorReports().empty());
}

// Names whose characters take more than one byte as drawn are bold to
// their last byte.
TEST_F(Preview, TheBoldOfNonAsciiNamesCoversTheirBytes) {
  // The source writes one character of the element's name as the three bytes E6 96 87 and each
  // \xC3\xA9 as two. A stretch measured in characters would end before the name does.
  const std::string path = disk() + "/Documents/wide.xml";
  std::ofstream(path, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE \xE6\x96\x87 [<!ELEMENT \xE6\x96\x87 (#PCDATA|\xC3\xA9t\xC3\xA9)*>"
         "<!ELEMENT \xC3\xA9t\xC3\xA9 EMPTY><!ATTLIST \xC3\xA9t\xC3\xA9 \xE5\x90\x8D CDATA #IMPLIED>]>"
         "<\xE6\x96\x87>x<\xC3\xA9t\xC3\xA9 \xE5\x90\x8D=\"v\"/></\xE6\x96\x87>";
  host().alertAnswers().push_back(1);
  DocRead r;
  ASSERT_TRUE(r.Open(U16String(reinterpret_cast<const uint8_t*>((char(path.size()) + path).c_str()), U16String::kDefault),
                     DocRead::kOPENF_SURPRESSPROMPT));
  host().alerts().clear();
  // This tree isn't the fixture's, so the test itself has to delete the DTD at the end.
  std::unique_ptr<XMLTree> tree(r.MoveXMLOwnership());
  ASSERT_TRUE(tree);
  {
    // In a block of its own, so that the preview is gone before the tree it was given.
    XMLPreview preview(tree.get(), 0);
    bool checked = false;
    vfhost::dialogs().script(kPreview, {vfhost::message(12), vfhost::act([&](vfhost::Dialog&) {
                                          VEdit* f = preview.GetField();
                                          ASSERT_NE(f, nullptr);
                                          const std::string text = Text(*f);
                                          EXPECT_EQ(Bold(*f), Joined(Scan(text))) << text;
                                          checked = true;
                                        }),
                                        vfhost::ok()});
    preview.ShowPreview();
    EXPECT_TRUE(checked);
  }
  DTDTree* dtd = tree->GetDTD();
  tree.reset();
  delete dtd;
}

TEST_F(Preview, ResizingKeepsTheMarginsAndTheNextPreviewOpensWhereTheLastClosed) {
  Rect okBefore{}, fieldBefore{};
  const Rect moved{100, 150, 700, 950};  // 160 pixels wider and 160 higher than the resource's
  {
    XMLPreview preview(tree_.get(), 4);
    vfhost::dialogs().script(kPreview, {vfhost::act([&](vfhost::Dialog& d) {
                                          okBefore = d.item(1)->rect;
                                          fieldBefore = d.item(2)->rect;
                                          // The minimum size is the resource's.
                                          int16_t limits[4] = {};
                                          fdwapparamrec r{};
                                          r.message = 13;
                                          r.value = reinterpret_cast<intptr_t>(limits);
                                          // Calls the dialog procedure directly, in place of the
                                          // host, to ask for the size limits while the dialog is
                                          // open.
                                          preview.ShowPreviewWAP(&r);
                                          EXPECT_EQ(limits[0], d.rect.bottom - d.rect.top);
                                          EXPECT_EQ(limits[1], d.rect.right - d.rect.left);
                                          // This changes just the window. The items are moved by
                                          // the message 11 that follows, so they are checked in
                                          // the step after it.
                                          d.rect = moved;
                                        }),
                                        vfhost::message(11), vfhost::act([&](vfhost::Dialog& d) {
                                          const Rect ok = d.item(1)->rect, field = d.item(2)->rect;
                                          // Item 1 keeps its distance from the lower right corner.
                                          // The new window is 800 by 600, so moves of 240 and 160
                                          // mean it opened at 560 by 440.
                                          EXPECT_EQ(ok.left - okBefore.left, 240);
                                          EXPECT_EQ(ok.top - okBefore.top, 160);
                                          EXPECT_EQ(ok.right - ok.left, okBefore.right - okBefore.left);
                                          EXPECT_EQ(field.top, fieldBefore.top);
                                          EXPECT_EQ(field.left, fieldBefore.left);
                                          // The field keeps its upper left corner and takes up the
                                          // whole growth, where the button moved and kept its
                                          // width.
                                          EXPECT_EQ(field.right - fieldBefore.right, 240);
                                          EXPECT_EQ(field.bottom - fieldBefore.bottom, 160);
                                        }),
                                        vfhost::ok()});
    preview.ShowPreview();
  }
  // Stored when the dialog closes, so it is read after ShowPreview has returned.
  const Rect stored = gPrefs->GetPreviewWindowRect();
  EXPECT_EQ(std::vector<int>({stored.top, stored.left, stored.bottom, stored.right}),
            std::vector<int>({moved.top, moved.left, moved.bottom, moved.right}));
  XMLPreview next(tree_.get(), 0);
  bool checked = false;
  vfhost::dialogs().script(kPreview, {vfhost::act([&](vfhost::Dialog& d) {
                                        EXPECT_EQ(std::vector<int>({d.rect.top, d.rect.left, d.rect.bottom, d.rect.right}),
                                                  std::vector<int>({moved.top, moved.left, moved.bottom, moved.right}));
                                        // No message 11 is sent this time: the items must already
                                        // be laid out for the remembered size when the dialog
                                        // opens.
                                        EXPECT_EQ(d.item(1)->rect.top - okBefore.top, 160);
                                        checked = true;
                                      }),
                                      vfhost::ok()});
  next.ShowPreview();
  EXPECT_TRUE(checked);
}

TEST_F(Preview, TextThatCannotBeMadeEndsTheDialogAndIsReported) {
  const Rect before = gPrefs->GetPreviewWindowRect();
  // The first allocation whose failure leaves the preview without its text.
  for (int32_t after = 0; after < 2000; ++after) {
    XMLPreview preview(tree_.get(), 0);
    bool open = false;
    // If message 12 gets through, the second step notes that and ends the dialog, so that the loop
    // can go on.
    vfhost::dialogs().script(kPreview, {vfhost::message(12), vfhost::act([&](vfhost::Dialog& d) {
                                          open = true;
                                          d.ended = true;
                                        })});
    host().errorReports().clear();
    // Put back in each round, since a dialog that closed normally in an earlier one may have
    // stored its own rectangle.
    gPrefs->SetPreviewWindowRect(&before);
    cl::test::FailAllocations(after, 1);
    preview.ShowPreview();
    // Switched off before the checks, as the failure may still be pending when the preview needed
    // fewer allocations.
    cl::test::FailAllocations(0, 0);
    // -108 is memFullErr, the Memory Manager's error for lack of memory.
    if (preview.GetError() != -108) continue;
    EXPECT_FALSE(open);  // message 12 ended it
    ASSERT_FALSE(host().errorReports().empty());
    EXPECT_EQ(host().errorReports().back().number, -108);
    // A preview that failed must not replace the remembered rectangle.
    const Rect now = gPrefs->GetPreviewWindowRect();
    EXPECT_EQ(std::vector<int>({now.top, now.left, now.bottom, now.right}),
              std::vector<int>({before.top, before.left, before.bottom, before.right}));
    return;
  }
  // Reached when 2000 rounds pass without the error. The test fails then, rather than passing with
  // nothing checked.
  ADD_FAILURE() << "no failing allocation stopped the text";
}

}  // namespace
