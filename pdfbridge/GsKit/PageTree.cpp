// A small reader of PDF objects, enough for the page tree: cross-reference
// tables and streams, object streams, Flate with PNG predictors.
#include "GsKit/PageTree.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pdfbridge/Kit.h"

namespace pdfbridge {

namespace {

// Finds a page by walking the page tree down from the catalog, then climbs its Parent links back
// to the root to see whether each is a dictionary. Parser turns bytes into Obj values; Document
// loads the whole file, gathers the cross-reference sections into one entry table and loads
// objects from it on demand. It must be opened before anything is resolved, since resolving
// depends on that table. Resolved objects and decoded object streams are cached in the Document,
// so a node reached twice has the same address, which the climb relies on. A file that cannot be
// followed down to the page gives 0.
constexpr size_t kFileLimit = size_t{1} << 30;
constexpr size_t kStreamLimit = size_t{1} << 27;
constexpr int kDepthLimit = 64;

// One parsed value; kind tells which fields mean anything. For a Ref only the object number is
// kept, not the generation. A parsed String keeps no contents: the parser only steps over it.
struct Obj {
  enum Kind { None, Null, Bool, Number, Name, String, Array, Dict, Ref, Keyword } kind = None;
  double number = 0;
  std::string text;  // name, string, keyword
  std::vector<Obj> items;
  std::map<std::string, Obj> dict;
  int ref = 0;
  size_t streamAt = 0;  // a dictionary followed by "stream": its data
  bool stream = false;
  const Obj* get(const std::string& key) const {
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
  }
};

// A number of the file as an integer, clamped: the file is outside input.
long long Whole(double v) {
  // Only NaN differs from itself; it becomes 0, because casting it to an integer is undefined. The
  // clamp to 32 bits lets callers narrow the result to int: 3000000000 gives 2147483647.
  if (!(v == v)) return 0;
  return v < -2147483648.0 ? -2147483648LL : v > 2147483647.0 ? 2147483647LL : static_cast<long long>(v);
}

bool IsDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr; }
// The zero byte is tested by itself because strchr also matches the terminator of its list; PDF
// counts it as white space.
bool IsSpace(char c) { return c == 0 || std::strchr(" \t\r\n\f", c) != nullptr; }

// Reads objects one after another from a buffer. It keeps a reference to the string, not a copy,
// so the string must outlive the parser and stay unchanged. After a failed read the position is
// unspecified; callers give up rather than go on.
class Parser {
 public:
  Parser(const std::string& d, size_t at) : d_(d), at_(at) {}
  size_t at() const { return at_; }
  void skip() {
    while (at_ < d_.size()) {
      if (IsSpace(d_[at_])) {
        ++at_;
      } else if (d_[at_] == '%') {
        while (at_ < d_.size() && d_[at_] != '\n' && d_[at_] != '\r') ++at_;
      } else {
        break;
      }
    }
  }
  // One object; references "n g R" are folded into one.
  bool object(Obj* o, int depth = 0) {
    // Arrays and dictionaries recurse, so input nested deeper than the limit is refused before it
    // can exhaust the call stack.
    if (depth > kDepthLimit) return false;
    skip();
    if (at_ >= d_.size()) return false;
    char c = d_[at_];
    if (c == '/') {
      size_t s = ++at_;
      while (at_ < d_.size() && !IsSpace(d_[at_]) && !IsDelimiter(d_[at_])) ++at_;
      o->kind = Obj::Name;
      o->text = d_.substr(s, at_ - s);
      return true;
    }
    if (c == '(') return literal(o);
    if (c == '<' && at_ + 1 < d_.size() && d_[at_ + 1] == '<') {
      at_ += 2;
      o->kind = Obj::Dict;
      for (;;) {
        skip();
        // The closing mark is looked for before each key, so an empty dictionary works. With "/A
        // >>" the value is missing: the object call meets '>' and fails, and the whole dictionary
        // fails with it.
        if (d_.compare(at_, 2, ">>") == 0) {
          at_ += 2;
          break;
        }
        Obj key, value;
        if (!object(&key, depth + 1) || key.kind != Obj::Name || !object(&value, depth + 1)) return false;
        // A repeated key overwrites the earlier value, so the last one counts.
        o->dict[key.text] = std::move(value);
      }
      // Looks ahead for a stream. If none follows, the position goes back to just after the
      // closing mark, so the next read sees whatever is there.
      size_t save = at_;
      skip();
      if (d_.compare(at_, 6, "stream") == 0) {
        at_ += 6;
        // The data starts after one line end: CR LF, LF or a lone CR. Skipping more white space
        // here would eat bytes that belong to the data.
        if (at_ < d_.size() && d_[at_] == '\r') ++at_;
        if (at_ < d_.size() && d_[at_] == '\n') ++at_;
        o->stream = true;
        o->streamAt = at_;
      } else {
        at_ = save;
      }
      return true;
    }
    // A hexadecimal string ends at the next '>'. The double '<' of a dictionary has to be tested
    // earlier, or it would be taken for a string.
    if (c == '<') {
      size_t e = d_.find('>', at_);
      if (e == std::string::npos) return false;
      o->kind = Obj::String;
      at_ = e + 1;
      return true;
    }
    if (c == '[') {
      ++at_;
      o->kind = Obj::Array;
      for (;;) {
        skip();
        if (at_ < d_.size() && d_[at_] == ']') {
          ++at_;
          break;
        }
        Obj item;
        if (!object(&item, depth + 1)) return false;
        o->items.push_back(std::move(item));
        fold(&o->items);
      }
      return true;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
      size_t s = at_++;
      while (at_ < d_.size() && (std::isdigit(static_cast<unsigned char>(d_[at_])) || d_[at_] == '.')) ++at_;
      o->kind = Obj::Number;
      o->number = std::strtod(d_.substr(s, at_ - s).c_str(), nullptr);
      // "n g R" as one reference
      size_t save = at_;
      Obj g, r;
      // Only plain digits can begin a reference, so "-3" or "1.5" stays a number. In "12 0 R" the
      // 12 is read, then 0 and R are found ahead and the result is reference 12. In "12 0 5" the
      // keyword is "5", so the position returns to just after 12 and the 0 is read again as its
      // own number.
      const bool whole = d_.substr(s, at_ - s).find_first_not_of("0123456789") == std::string::npos;
      if (whole && number(&g) && keyword(&r) && r.text == "R") {
        o->kind = Obj::Ref;
        o->ref = static_cast<int>(Whole(o->number));
      } else {
        at_ = save;
      }
      return true;
    }
    return keyword(o);
  }

 private:
  bool number(Obj* o) {
    skip();
    size_t s = at_;
    while (at_ < d_.size() && std::isdigit(static_cast<unsigned char>(d_[at_]))) ++at_;
    if (at_ == s) return false;
    o->kind = Obj::Number;
    o->number = std::strtod(d_.substr(s, at_ - s).c_str(), nullptr);
    return true;
  }
  bool keyword(Obj* o) {
    skip();
    size_t s = at_;
    while (at_ < d_.size() && !IsSpace(d_[at_]) && !IsDelimiter(d_[at_])) ++at_;
    // Nothing consumed means a stray delimiter such as ')' or '}'. Failing here keeps the loops
    // that read arrays and dictionaries from spinning on the same byte.
    if (at_ == s) return false;
    o->text = d_.substr(s, at_ - s);
    o->kind = o->text == "null" ? Obj::Null : o->text == "true" || o->text == "false" ? Obj::Bool : Obj::Keyword;
    return true;
  }
  bool literal(Obj* o) {
    int nest = 0;
    for (; at_ < d_.size(); ++at_) {
      char c = d_[at_];
      if (c == '\\') {
        // Steps over the escaped character, so "\)" does not close the string. Unescaped
        // parentheses nest: "(a(b)c)" goes to depth 1, 2, 1 and ends at 0.
        ++at_;
      } else if (c == '(') {
        ++nest;
      } else if (c == ')' && --nest == 0) {
        ++at_;
        o->kind = Obj::String;
        return true;
      }
    }
    return false;
  }
  // Inside arrays numbers come first: fold "n g R" when the R arrives.
  static void fold(std::vector<Obj>* items) {
    size_t n = items->size();
    if (n >= 3 && (*items)[n - 1].kind == Obj::Keyword && (*items)[n - 1].text == "R" &&
        (*items)[n - 2].kind == Obj::Number && (*items)[n - 3].kind == Obj::Number) {
      Obj r;
      r.kind = Obj::Ref;
      r.ref = static_cast<int>(Whole((*items)[n - 3].number));
      items->resize(n - 3);
      items->push_back(std::move(r));
    }
  }

  const std::string& d_;
  size_t at_;
};

// Unpacks zlib data in 64 KB pieces, appending to out. Output may already hold data when it
// returns false, so callers must look at the result first.
bool Inflate(const std::string& in, std::string* out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  char buf[65536];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    out->append(buf, sizeof buf - z.avail_out);
    // Checked after each piece, so a small input that expands enormously is stopped at most one
    // buffer past the limit. It also overrides a normal end of stream.
    if (out->size() > kStreamLimit) r = Z_MEM_ERROR;
    // Once the input is used up zlib reports that it can make no progress. That counts as the end
    // here, and what was unpacked so far is kept.
    if (r == Z_BUF_ERROR && z.avail_in == 0) r = Z_STREAM_END;  // a stream without its end
  }
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

// PNG predictors of one byte per sample and one colour.
bool Unpredict(std::string* data, int columns) {
  if (columns < 1 || columns > 1 << 20) return false;
  // Each row is a filter byte followed by the column bytes: 4 columns make rows of 5. A last row
  // that is incomplete is dropped.
  size_t row = static_cast<size_t>(columns) + 1;
  std::string out;
  std::string prev(static_cast<size_t>(columns), '\0');
  for (size_t at = 0; at + row <= data->size(); at += row) {
    int filter = static_cast<unsigned char>((*data)[at]);
    std::string cur = data->substr(at + 1, static_cast<size_t>(columns));
    for (size_t i = 0; i < cur.size(); ++i) {
      // The neighbours are the byte to the left, the one above and the one above left, all already
      // decoded; outside the row or before the first row they are 0. With filter 1, bytes 5 and 3
      // decode to 5 and 8.
      int a = i ? static_cast<unsigned char>(cur[i - 1]) : 0, b = static_cast<unsigned char>(prev[i]);
      int c = i ? static_cast<unsigned char>(prev[i - 1]) : 0, x = static_cast<unsigned char>(cur[i]);
      // The Paeth choice takes the neighbour nearest to a + b - c, ties going to left, then above.
      // For left 10, above 20 and above left 12 the estimate is 18, the distances are 8, 2 and 6,
      // and 20 is added.
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      int add = filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2
                : filter == 4 ? (pa <= pb && pa <= pc ? a : pb <= pc ? b : c) : 0;
      // The cast keeps the low eight bits, as PNG sums are modulo 256: 250 + 10 gives 4.
      cur[i] = static_cast<char>(x + add);
    }
    out += cur;
    prev = cur;
  }
  *data = out;
  return true;
}

// Holds the file's bytes, its entry table and the caches. Pointers from resolve point into the
// cache, or at the caller's own object, so they must not outlive the Document.
class Document {
 public:
  bool open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kFileLimit;
    if (ok) {
      d_.resize(static_cast<size_t>(st.st_size));
      size_t got = 0;
      // A read may return less than was asked, so it repeats. An error or an early end leaves the
      // count short and the open fails.
      while (got < d_.size()) {
        ssize_t n = ::read(fd, d_.data() + got, d_.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      ok = got == d_.size();
    }
    ::close(fd);
    if (!ok) return false;
    // The last one in the file counts, because an incremental update appends its own section and
    // startxref after the old ones.
    size_t sx = d_.rfind("startxref");
    if (sx == std::string::npos) return false;
    Parser p(d_, sx + 9);
    Obj off;
    if (!p.object(&off) || off.kind != Obj::Number || off.number < 0 || off.number >= double(d_.size()))
      return false;
    std::set<size_t> seen;
    // Sections are read from the newest back through Prev. An offset already visited ends the
    // loop, so a Prev cycle cannot run forever.
    for (size_t at = static_cast<size_t>(off.number); at < d_.size() && seen.insert(at).second;) {
      Obj trailer;
      if (!section(at, &trailer)) return false;
      // The first trailer read is the newest, and its Root is the one used.
      if (trailer_.kind == Obj::None) trailer_ = trailer;
      // Some files pair a table with a cross-reference stream for objects the table cannot
      // describe. It is read before Prev so that its entries win over older ones; a failure in it
      // is ignored.
      if (const Obj* x = trailer.get("XRefStm"); x && x->kind == Obj::Number && x->number >= 0 &&
                                                  x->number < double(d_.size())) {
        Obj ignored;
        section(static_cast<size_t>(x->number), &ignored);
      }
      const Obj* prev = trailer.get("Prev");
      if (!prev || prev->kind != Obj::Number || prev->number < 0 || prev->number >= double(d_.size())) break;
      at = static_cast<size_t>(prev->number);
    }
    return trailer_.kind == Obj::Dict;
  }

  const Obj& trailer() const { return trailer_; }

  // The object a reference names (a direct object is itself); null when
  // it cannot be had.
  const Obj* resolve(const Obj* o, int depth = 0) {
    // Direct values and null pass straight through, so the result of get can be handed in without
    // a check.
    if (!o || o->kind != Obj::Ref) return o;
    if (depth > 8) return nullptr;
    auto c = cache_.find(o->ref);
    if (c != cache_.end()) return c->second.get();
    auto obj = std::make_unique<Obj>();
    if (!load(o->ref, obj.get(), depth)) return nullptr;
    const Obj* r = obj.get();
    // The object is held by pointer, so its address stays the same as the map grows. Failed loads
    // are not cached and are tried again.
    cache_[o->ref] = std::move(obj);
    return r;
  }

 private:
  struct Entry {
    // For type 1, a is the byte offset in the file. For type 2, a is the number of the object
    // stream and b the index within it; load searches by object number and does not use b.
    int type = 0;  // 1 at an offset, 2 in an object stream
    size_t a = 0, b = 0;
  };

  bool section(size_t at, Obj* trailer) {
    if (at >= d_.size()) return false;
    Parser p(d_, at);
    p.skip();
    if (d_.compare(p.at(), 4, "xref") == 0) {
      size_t pos = p.at() + 4;
      for (;;) {
        Parser q(d_, pos);
        Obj first, count;
        q.skip();
        if (d_.compare(q.at(), 7, "trailer") == 0) {
          Parser t(d_, q.at() + 7);
          return t.object(trailer) && trailer->kind == Obj::Dict;
        }
        if (!q.object(&first) || !q.object(&count) || first.kind != Obj::Number || count.kind != Obj::Number)
          return false;
        pos = q.at();
        while (pos < d_.size() && IsSpace(d_[pos])) ++pos;
        // Table entries are 20 bytes: a ten-digit offset, a space, a five-digit generation, a
        // space, the letter at byte 17 and a two-byte line end. Requiring only 18 lets the last
        // entry lack its line end.
        for (long i = 0; i < static_cast<long>(Whole(count.number)) && pos + 18 <= d_.size(); ++i, pos += 20) {
          if (pos + 18 > d_.size()) return false;
          int n = static_cast<int>(Whole(first.number + double(i)));
          // Only entries in use are stored, and one already present is kept, since it came from a
          // newer section.
          if (d_[pos + 17] == 'n' && !entries_.count(n))
            entries_[n] = {1, static_cast<size_t>(std::strtoull(d_.substr(pos, 10).c_str(), nullptr, 10)), 0};
        }
      }
    }
    // A cross-reference stream: "n g obj << ... >> stream".
    Obj num, gen, kw, dict;
    if (!p.object(&num) || !p.object(&gen) || !p.object(&kw) || kw.text != "obj" || !p.object(&dict) ||
        !dict.stream)
      return false;
    std::string data;
    if (!streamData(dict, &data)) return false;
    const Obj* w = dict.get("W");
    if (!w || w->kind != Obj::Array || w->items.size() != 3) return false;
    size_t widths[3], rowSize = 0;
    for (int i = 0; i < 3; ++i) {
      widths[i] = static_cast<size_t>(std::max(0LL, Whole(w->items[static_cast<size_t>(i)].number)));
      if (widths[i] > 8) return false;
      rowSize += widths[i];
    }
    // Rows of no width would pass the length check below for any count.
    if (!rowSize) return false;
    std::vector<long> index;
    if (const Obj* ix = dict.get("Index"); ix && ix->kind == Obj::Array)
      for (const Obj& v : ix->items) index.push_back(static_cast<long>(Whole(v.number)));
    else if (const Obj* size = dict.get("Size"))
      index = {0, static_cast<long>(Whole(size->number))};
    size_t row = 0;
    for (size_t k = 0; k + 1 < index.size(); k += 2)
      for (long i = 0; i < index[k + 1]; ++i, ++row) {
        if ((row + 1) * rowSize > data.size()) break;
        // A width of 0 leaves the default, which for the first field is type 1. Fields are
        // big-endian: with widths 1, 2, 1 the row 01 02 10 00 gives type 1 and offset 0x0210, or
        // 528.
        size_t field[3] = {1, 0, 0};
        size_t at2 = row * rowSize;
        for (int f = 0; f < 3; ++f) {
          if (!widths[f]) continue;
          field[f] = 0;
          for (size_t b = 0; b < widths[f]; ++b) field[f] = field[f] << 8 | static_cast<unsigned char>(data[at2++]);
        }
        int n = static_cast<int>(Whole(double(index[k]) + double(i)));
        if ((field[0] == 1 || field[0] == 2) && !entries_.count(n))
          entries_[n] = {static_cast<int>(field[0]), field[1], field[2]};
      }
    *trailer = dict;
    return true;
  }

  bool streamData(const Obj& dict, std::string* out) {
    // Length may itself be a reference. While open is still reading sections, it can be found only
    // through entries stored so far.
    const Obj* length = resolve(dict.get("Length"));
    if (!length || length->kind != Obj::Number || length->number < 0 ||
        length->number > double(d_.size() - std::min(d_.size(), dict.streamAt)))
      return false;
    std::string raw = d_.substr(dict.streamAt, static_cast<size_t>(length->number));
    const Obj* filter = dict.get("Filter");
    // An array of one filter is treated as that filter; a longer chain stays an array and is
    // refused below.
    if (filter && filter->kind == Obj::Array && filter->items.size() == 1) filter = &filter->items[0];
    if (!filter) {
      *out = raw;
      return true;
    }
    if (filter->kind != Obj::Name || filter->text != "FlateDecode" || !Inflate(raw, out)) return false;
    const Obj* parms = dict.get("DecodeParms");
    if (parms && parms->kind == Obj::Array && parms->items.size() == 1) parms = &parms->items[0];
    if (parms && parms->kind == Obj::Dict) {
      const Obj* predictor = parms->get("Predictor");
      // From 10 up the predictors are handled alike, because each row names its own filter. Values
      // between 1 and 10 are refused.
      if (predictor && predictor->number >= 10) {
        const Obj* columns = parms->get("Columns");
        return Unpredict(out, columns ? static_cast<int>(Whole(columns->number)) : 1);
      }
      if (predictor && predictor->number > 1) return false;
    }
    return true;
  }

  bool load(int number, Obj* out, int depth) {
    auto e = entries_.find(number);
    if (e == entries_.end()) return false;
    if (e->second.type == 1) {
      Parser p(d_, e->second.a);
      Obj num, gen, kw;
      // The number written at the offset must match the one asked for, so a wrong offset fails
      // instead of yielding another object. The generation is not compared.
      return p.object(&num) && p.object(&gen) && p.object(&kw) && kw.text == "obj" &&
             static_cast<int>(Whole(num.number)) == number && p.object(out);
    }
    // In an object stream: its header pairs, then the objects from /First.
    Obj ref;
    ref.kind = Obj::Ref;
    ref.ref = static_cast<int>(std::min<size_t>(e->second.a, 2147483647));
    if (ref.ref == number) return false;
    const Obj* container = resolve(&ref, depth + 1);
    if (!container || !container->stream) return false;
    // The decoded text is kept by container number, so many objects in one stream cost a single
    // decoding.
    auto s = streams_.find(ref.ref);
    if (s == streams_.end()) {
      std::string data;
      if (!streamData(*container, &data)) return false;
      s = streams_.emplace(ref.ref, std::move(data)).first;
    }
    const Obj* n = container->get("N");
    const Obj* first = container->get("First");
    if (!n || !first || first->number < 0 || first->number > double(s->second.size()) || n->number > 1e6) return false;
    Parser p(s->second, 0);
    for (long i = 0; i < static_cast<long>(Whole(n->number)); ++i) {
      Obj num, off;
      if (!p.object(&num) || !p.object(&off)) return false;
      if (num.kind != Obj::Number || off.kind != Obj::Number || off.number < 0 ||
          off.number > double(s->second.size()))
        return false;
      // The header holds pairs of object number and offset, the offsets counted from First. With
      // First 20 and the pair "7 15", object 7 starts at byte 35 of the decoded text.
      if (static_cast<int>(Whole(num.number)) == number) {
        Parser q(s->second, static_cast<size_t>(first->number + off.number));
        return q.object(out);
      }
    }
    return false;
  }

  std::string d_;
  std::map<int, Entry> entries_;
  std::map<int, std::unique_ptr<Obj>> cache_;
  std::map<int, std::string> streams_;
  Obj trailer_;
};

bool IsName(const Obj* o, const char* name) { return o && o->kind == Obj::Name && o->text == name; }

}  // namespace

int CheckParentChain(const std::string& path, int page) {
  Document doc;
  if (page < 1 || !doc.open(path)) return 0;
  const Obj* catalog = doc.resolve(doc.trailer().get("Root"));
  if (!catalog || catalog->kind != Obj::Dict) return 0;
  const Obj* root = doc.resolve(catalog->get("Pages"));
  if (!root || root->kind != Obj::Dict) return 0;
  // The walk of the bridge's box operators: kids in order, a Pages node
  // covering Count pages.
  const Obj* node = root;
  const Obj* found = nullptr;
  // The number of the first page not yet passed. It carries over when the walk goes down a level.
  long base = 1;
  for (int depth = 0; !found && depth < kDepthLimit; ++depth) {
    const Obj* kids = doc.resolve(node->get("Kids"));
    if (!kids || kids->kind != Obj::Array) return 0;
    const Obj* next = nullptr;
    for (const Obj& k : kids->items) {
      const Obj* kid = doc.resolve(&k);
      if (base > 1 << 30) return 0;
      if (!kid || kid->kind != Obj::Dict) return 0;
      if (IsName(kid->get("Type"), "Pages")) {
        const Obj* count = doc.resolve(kid->get("Count"));
        // A Count that is missing, not a number or out of range makes the node cover no pages, so
        // it is passed over.
        long n = count && count->kind == Obj::Number && count->number > 0 && count->number < 1e9
                     ? static_cast<long>(count->number)
                     : 0;
        // For page 7, a node of 5 pages covers 1 to 5 and moves base to 6; a single page then
        // takes 6; a following node of 4 covers 7 to 10 and is entered with base still 7.
        if (page >= base && page < base + n) {
          next = kid;
          break;
        }
        base += n;
      } else if (base++ == page) {
        found = kid;
        break;
      }
    }
    if (found) break;
    if (!next) return 0;
    node = next;
  }
  if (!found) return 0;
  // Up the chain: each Parent a dictionary, the root reached without a loop.
  std::set<const Obj*> seen;
  for (const Obj* d = found; d != root;) {
    // A node met twice is a loop. More than 64 different nodes below the root give the same error.
    if (!seen.insert(d).second || seen.size() > kDepthLimit) return kTypeCheck;
    const Obj* raw = d->get("Parent");
    if (!raw) return 0;  // inheritance ends here
    const Obj* parent = doc.resolve(raw);
    // A Parent that is present but cannot be resolved, or is null or another kind, is the type
    // error, unlike an absent one.
    if (!parent || parent->kind != Obj::Dict) return kTypeCheck;
    d = parent;
  }
  return 0;
}

}  // namespace pdfbridge
