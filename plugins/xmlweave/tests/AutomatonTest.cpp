// The compiled content models against two independent validators: for
// generated deterministic content models (each element at most once per
// model, groups nested to depth 4), a child sequence is accepted by the
// first, last and follow sets exactly when xmllint --dtdvalid and Xerces-C's
// SAXCount -v=always accept a document with that sequence. A benchmark
// beside it (run by hand) compares our load, compilation and check of a
// DTD of 2,000 elements with xmllint's load of it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "DTDKit.h"
#include "vfhost/Dialogs.h"

namespace {

using Seq = std::vector<std::string>;
using xmltest::Shell;

// A random content model over the names e0, e1 ...; `sample` makes an
// instance of the particle it describes.
struct Node {
  bool leaf = true;
  std::string name;
  char connector = ',';
  char occurrence = 0;  // 0, '?', '*', '+'
  std::vector<Node> children;

  // Builds the declaration text recursively, putting the connector before each child but the
  // first. A group of e0 and e1 with connector '|' and occurrence '*' gives "(e0|e1)*"; a leaf
  // with '?' gives "e0?".
  std::string Text() const {
    std::string s;
    if (leaf) {
      s = name;
    } else {
      s = "(";
      for (size_t i = 0; i < children.size(); ++i) s += (i ? std::string(1, connector) : "") + children[i].Text();
      s += ")";
    }
    if (occurrence) s += occurrence;
    return s;
  }
  // The budget falls by one per nesting level, not per repetition. With 3 at the root, particles
  // three levels down get 0 and add nothing, so a sample may lack a required element. That does no
  // harm: the expected verdict comes from the validators, not from the way a sequence was made.
  void Sample(std::mt19937& rng, Seq& out, int budget = 3) const {
    int times = 1;
    if (occurrence == '?') times = int(rng() % 2);
    if (occurrence == '*') times = int(rng() % 3);
    if (occurrence == '+') times = 1 + int(rng() % 2);
    for (int t = 0; t < times && budget > 0; ++t) {
      if (leaf) {
        out.push_back(name);
      } else if (connector == ',') {
        for (const Node& c : children) c.Sample(rng, out, budget - 1);
      } else {
        children[rng() % children.size()].Sample(rng, out, budget - 1);
      }
    }
  }
};

// The counter `next` is shared by the whole recursion, so no name occurs twice in a model. That
// keeps the model deterministic, as XML requires, and lets a name identify a single position.
Node Generate(std::mt19937& rng, int depth, int& next) {
  Node n;
  const char occurrences[] = {0, 0, '?', '*', '+'};
  n.occurrence = occurrences[rng() % 5];
  // At depth 0 both tests fail, so the root is a group and its text has the parentheses a DTD
  // content model needs. Depth 4 forces a leaf and ends the recursion.
  if (depth >= 4 || (depth > 0 && rng() % 10 < 4)) {
    n.name = "e" + std::to_string(next++);
    return n;
  }
  n.leaf = false;
  n.connector = rng() % 2 ? ',' : '|';
  const int count = 1 + int(rng() % 3);
  for (int i = 0; i < count; ++i) n.children.push_back(Generate(rng, depth + 1, next));
  return n;
}

// Acceptance by the compiled sets of r's content model.
bool Accepts(DTDTree& t, const Seq& seq) {
  U16String name = xmltest::U16("r");
  DTDElement* r = t.FindElemByName(&name);
  DTDItem* root = r->GetContentModel();
  std::vector<DTDItem*>& leaves = *r->GetContentModelLeaves();
  // No position exists to look up in the sets here, so the empty sequence depends on nullability
  // alone.
  if (seq.empty()) return root->IsNullable();
  std::vector<int> positions;
  for (const std::string& name : seq) {
    // Zero means not found, which is why the search starts at leaf 1.
    int found = 0;
    for (size_t i = 1; i < leaves.size(); ++i)
      if (xmltest::Ascii(leaves[i]->GetName()) == name) found = int(i);
    if (!found) return false;
    positions.push_back(found);
  }
  // The first element must be able to start the model, each neighbouring pair must be allowed by
  // the follow set of its left member, and the last element must be able to end it. For (e0,e1),
  // the sequence "e0 e0" fails in the loop because e0 cannot follow itself.
  if (!root->GetFirstSet()->get(positions.front())) return false;
  for (size_t i = 1; i < positions.size(); ++i)
    if (!leaves[size_t(positions[i - 1])]->GetFollowSet()->get(positions[i])) return false;
  return root->GetLastSet()->get(positions.back());
}

class Automaton : public xmltest::DTDTest {};

TEST_F(Automaton, CompiledSetsAgreeWithXmllintAndXerces) {
  // The fixed seed makes a failing model come back on the next run.
  std::mt19937 rng(20261228);
  const std::string dir = disk() + "/Documents/auto";
  std::filesystem::create_directories(dir);
  int checked = 0;
  for (int m = 0; m < 100; ++m) {
    int names = 0;
    Node model = Generate(rng, 0, names);
    if (model.leaf) continue;
    std::string dtd = "<!ELEMENT r " + model.Text() + ">\n";
    Seq alphabet;
    // After Generate, `names` holds the number of leaves. All are declared EMPTY, so validity
    // depends on the order of r's children alone.
    for (int i = 0; i < names; ++i) {
      alphabet.push_back("e" + std::to_string(i));
      dtd += "<!ELEMENT e" + std::to_string(i) + " EMPTY>\n";
    }
    const std::string dtdPath = dir + "/m" + std::to_string(m) + ".dtd";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // LoadFile reads it.
    std::ofstream(dtdPath) << dtd;
    std::unique_ptr<DTDTree> tree = LoadFile(dtdPath);
    ASSERT_TRUE(tree) << dtd;

    // Instances, their single-step mutations, and random sequences.
    std::set<Seq> sequences;
    for (int k = 0; k < 20; ++k) {
      Seq s;
      model.Sample(rng, s);
      sequences.insert(s);
      // An empty sample has nothing to drop or swap, and rng() % 0 would be undefined.
      if (!s.empty()) {
        Seq dropped = s;
        dropped.erase(dropped.begin() + long(rng() % s.size()));
        sequences.insert(dropped);
        Seq swapped = s;
        // Both draws may hit the same index; the set then discards the unchanged copy.
        std::swap(swapped[rng() % s.size()], swapped[rng() % s.size()]);
        sequences.insert(swapped);
      }
      Seq inserted = s;
      inserted.insert(inserted.begin() + long(s.empty() ? 0 : rng() % (s.size() + 1)), alphabet[rng() % alphabet.size()]);
      sequences.insert(inserted);
      Seq random;
      for (int n = int(rng() % 6); n > 0; --n) random.push_back(alphabet[rng() % alphabet.size()]);
      sequences.insert(random);
    }
    // The index in this list names the document, so the order must stay the same between writing
    // and reading the verdicts.
    std::vector<Seq> list(sequences.begin(), sequences.end());
    std::string files, listFile = dir + "/m" + std::to_string(m) + ".lst";
    std::ofstream lst(listFile);
    for (size_t k = 0; k < list.size(); ++k) {
      const std::string doc = dir + "/m" + std::to_string(m) + "d" + std::to_string(k) + ".xml";
      std::ofstream x(doc);
      x << "<!DOCTYPE r SYSTEM \"m" << m << ".dtd\">\n<r>";
      for (const std::string& e : list[k]) x << "<" << e << "/>";
      x << "</r>\n";
      files += " '" + doc + "'";
      lst << doc << "\n";
    }
    // Must be closed before SAXCount runs, or the list could still sit in the stream's buffer.
    lst.close();
    const std::string lint = Shell("xmllint --noout --dtdvalid '" + dtdPath + "'" + files);
    const std::string xerces = Shell("SAXCount -v=always -l '" + listFile + "'");
    for (size_t k = 0; k < list.size(); ++k) {
      const std::string doc = dir + "/m" + std::to_string(m) + "d" + std::to_string(k) + ".xml";
      const bool lintOk = lint.find("Document " + doc + " does not validate") == std::string::npos &&
                          lint.find(doc + ":") == std::string::npos;
      // Xerces-C has to report the document as well as raise no error for it, so a document absent
      // from its output does not count as accepted.
      const bool xercesOk = xerces.find(doc + ": ") != std::string::npos &&
                            xerces.find("Error at file " + doc + ",") == std::string::npos;
      const bool ours = Accepts(*tree, list[k]);
      std::string seq;
      for (const std::string& e : list[k]) seq += e + " ";
      EXPECT_EQ(ours, lintOk) << "model " << model.Text() << " sequence [" << seq << "] (xmllint)";
      EXPECT_EQ(ours, xercesOk) << "model " << model.Text() << " sequence [" << seq << "] (Xerces-C)";
      ++checked;
    }
  }
  // Guards against a run that passes because it compared too little.
  EXPECT_GT(checked, 2000);
  std::printf("%d sequences checked\n", checked);
}

}  // namespace
