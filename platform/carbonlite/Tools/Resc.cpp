// resc: compiles resource sources (.rtxt, UTF-8) into a carbonlite resource
// file.
//
//   resc [--bin DIR] [--depfile FILE] -o OUTPUT SOURCE...
//
// Source syntax ('#' starts a comment):
//   include "file.rtxt"
//   resource 'TYPE' <id> ["name"] [purgeable|locked|protected|preload]... { fields }
// Fields, written in order:
//   u8|i8|u16|i16|u32|i32 <n>   fixed <decimal>      ostype 'abcd'
//   pstr "text"  (length byte)  pstr<N> "text" (N-byte field, zero-filled)
//   cstr "text"  ustr "text" (16-bit length, UTF-16 big-endian)
//   strlist "a" "b" ...  ('STR#' layout)   rect t l b r   rgb r g b
//   hex "0A0B"   zero n   align n   file "path" (${BIN}/ names the build tree)
// Escapes: \r \n \t \xHH \\ \" \'. Text is Mac Roman except in ustr.
// Any error stops the build with "file:line: message".
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "carbonlite/ResourceFile.h"
#include "carbonlite/TextUtils.h"

namespace {

// Thrown from any depth of the compile and caught in main, which prints the message and exits with
// 1.
struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& message) {
  throw Failure{file + ":" + std::to_string(line) + ": " + message};
}

std::string Dir(const std::string& path) {
  // For "/a" this gives an empty string, and Resolve's added "/" still makes a path in the root
  // directory.
  size_t s = path.rfind('/');
  return s == std::string::npos ? "." : path.substr(0, s);
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  // When the file can't be opened, out keeps its old contents.
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

enum class Tok { End, Word, Number, String, Char, LBrace, RBrace };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // words and numbers as written; strings unescaped (UTF-8 or raw bytes)
  // For quoted tokens Quoted fills this and leaves text empty. Bytes are stored as -1 - byte so
  // that even byte 0 is negative and can't be mistaken for a code point: \x41 is -66, a plain A is
  // 65.
  std::vector<int32_t> units;  // string contents: code points, or -1 - byte for \xHH
  int line = 0;
};

// Splits one source into tokens with a lookahead of one. Peek parks a token in ahead_, and the
// following Next hands out that same token before reading on.
class Lexer {
 public:
  Lexer(std::string file, std::string text) : file_(std::move(file)), s_(std::move(text)) {}

  const std::string& file() const { return file_; }

  Token Peek() {
    if (!peeked_) {
      ahead_ = Read();
      peeked_ = true;
    }
    return ahead_;
  }

  Token Next() {
    if (peeked_) {
      peeked_ = false;
      return ahead_;
    }
    return Read();
  }

 private:
  Token Read() {
    Skip();
    Token t;
    // Taken after Skip, so it is the line the token starts on, not the one the previous token
    // ended on.
    t.line = line_;
    // The kind is still End here, and further calls at the end of the text return End again.
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    if (c == '{' || c == '}') {
      ++i_;
      t.kind = c == '{' ? Tok::LBrace : Tok::RBrace;
      return t;
    }
    if (c == '"' || c == '\'') {
      t.kind = c == '"' ? Tok::String : Tok::Char;
      ++i_;
      Quoted(c, t);
      return t;
    }
    if (c == '-' || c == '+' || c == '.' || std::isdigit(uint8_t(c))) {
      t.kind = Tok::Number;
      // Letters are taken too, so 0x1F is one token and 12ab is refused later as a whole. A sign
      // counts only in first place: 1-2 splits into 1 and -2.
      while (i_ < s_.size() && (std::isalnum(uint8_t(s_[i_])) || s_[i_] == '.' ||
                                ((s_[i_] == '-' || s_[i_] == '+') && t.text.empty())))
        t.text += s_[i_++];
      return t;
    }
    if (std::isalpha(uint8_t(c)) || c == '_') {
      t.kind = Tok::Word;
      // The angle brackets let pstr<32> come through as a single word.
      while (i_ < s_.size() && (std::isalnum(uint8_t(s_[i_])) || s_[i_] == '_' || s_[i_] == '<' ||
                                s_[i_] == '>'))
        t.text += s_[i_++];
      return t;
    }
    Fail(file_, line_, std::string("unexpected character '") + c + "'");
  }

  // A comment is skipped up to its newline but not past it, so the newline branch still counts the
  // line. Line counting happens only here, which works because quoted text may not span lines.
  void Skip() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else if (c == '#') {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else {
        break;
      }
    }
  }

  // Reads one UTF-8 code point.
  int32_t CodePoint() {
    uint8_t c = uint8_t(s_[i_++]);
    if (c < 0x80) return c;
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (n < 0 || i_ + size_t(n) > s_.size()) Fail(file_, line_, "invalid UTF-8");
    int32_t v = c & (0x3F >> n);
    for (int k = 0; k < n; ++k) {
      uint8_t d = uint8_t(s_[i_++]);
      if ((d & 0xC0) != 0x80) Fail(file_, line_, "invalid UTF-8");
      v = v << 6 | (d & 0x3F);
    }
    return v;
  }

  // Called with i_ just past the opening quote. The other kind of quote needs no escape inside,
  // and a '#' here is ordinary text because Skip isn't run.
  void Quoted(char quote, Token& t) {
    for (;;) {
      if (i_ >= s_.size() || s_[i_] == '\n') Fail(file_, t.line, "unterminated text");
      char c = s_[i_];
      if (c == quote) {
        ++i_;
        return;
      }
      if (c != '\\') {
        t.units.push_back(CodePoint());
        continue;
      }
      ++i_;
      // A backslash at the very end of the source yields '\0', which the default case refuses.
      char e = i_ < s_.size() ? s_[i_++] : '\0';
      switch (e) {
        case 'r': t.units.push_back(13); break;
        case 'n': t.units.push_back(10); break;
        case 't': t.units.push_back(9); break;
        case '\\': t.units.push_back('\\'); break;
        case '"': t.units.push_back('"'); break;
        case '\'': t.units.push_back('\''); break;
        // Takes no further digits: \012 is a zero byte followed by the characters 1 and 2.
        case '0': t.units.push_back(-1 - 0); break;
        case 'x': {
          // Both digits are checked first because std::stoi throws its own exception type on bad
          // input, which main doesn't catch. Exactly two digits are used, so \x41B is byte 0x41
          // and then B.
          if (i_ + 2 > s_.size() || !std::isxdigit(uint8_t(s_[i_])) ||
              !std::isxdigit(uint8_t(s_[i_ + 1])))
            Fail(file_, line_, "\\x needs two hex digits");
          t.units.push_back(-1 - int32_t(std::stoi(s_.substr(i_, 2), nullptr, 16)));
          i_ += 2;
          break;
        }
        default: Fail(file_, line_, std::string("unknown escape \\") + e);
      }
    }
  }

  std::string file_;
  std::string s_;
  size_t i_ = 0;
  int line_ = 1;
  Token ahead_;
  bool peeked_ = false;
};

// Turns sources into resource items. One instance serves all sources of a run, so items_ collects
// resources in the order they are finished and duplicates are found across files.
class Compiler {
 public:
  explicit Compiler(std::string bin) : bin_(std::move(bin)) {}

  // from and fromLine name the include line to blame; from is empty for a source given on the
  // command line.
  void Source(const std::string& path, const std::string& from = "", int fromLine = 0) {
    std::string text;
    if (!ReadFile(path, text)) {
      if (from.empty()) throw Failure{path + ": cannot read"};
      Fail(from, fromLine, "cannot read " + path);
    }
    // open_ holds only the files being read at this moment, so a file may be included again once
    // it is finished; only a file that includes itself, directly or through others, fails here.
    if (!open_.insert(path).second) Fail(from, fromLine, "include cycle through " + path);
    deps_.push_back(path);
    Lexer lx(path, std::move(text));
    for (Token t = lx.Next(); t.kind != Tok::End; t = lx.Next()) {
      if (t.kind == Tok::Word && t.text == "include") {
        Token f = Expect(lx, Tok::String, "a file name");
        // Included resources are compiled at this point, before the rest of the including file.
        Source(Resolve(lx, f), path, f.line);
      } else if (t.kind == Tok::Word && t.text == "resource") {
        Resource(lx, t.line);
      } else {
        Fail(path, t.line, "unknown keyword '" + t.text + "'");
      }
    }
    open_.erase(path);
  }

  const std::vector<cl::rsrc::Item>& items() const { return items_; }
  const std::vector<std::string>& deps() const { return deps_; }

 private:
  static Token Expect(Lexer& lx, Tok kind, const char* what) {
    Token t = lx.Next();
    if (t.kind != kind) Fail(lx.file(), t.line, std::string("expected ") + what);
    return t;
  }

  std::string Resolve(Lexer& lx, const Token& t) {
    std::string p = Utf8(t);
    // Dropping six characters keeps the slash: with bin "out", "${BIN}/a.bin" becomes "out/a.bin".
    if (p.rfind("${BIN}/", 0) == 0) return bin_ + p.substr(6);
    if (!p.empty() && p[0] == '/') return p;
    // Relative names start from the directory of the source that mentions them, not the working
    // directory.
    return Dir(lx.file()) + "/" + p;
  }

  // The text as UTF-8 (for paths and ustr).
  static std::string Utf8(const Token& t) {
    std::string out;
    // A byte escape is taken as the code point of the same number, so \xE9 becomes U+00E9 and two
    // bytes of UTF-8.
    for (int32_t u : t.units) cl::AppendUtf8(out, u < 0 ? char32_t(-1 - u) : char32_t(u));
    return out;
  }

  // The text in Mac Roman; \xHH gives the byte itself.
  static std::string Roman(Lexer& lx, const Token& t) {
    std::string out;
    for (int32_t u : t.units) {
      if (u < 0) {
        out += char(-1 - u);
        continue;
      }
      int b = cl::UnicodeToRoman(char32_t(u));
      if (b < 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", unsigned(u));
        Fail(lx.file(), t.line, std::string("character ") + hex + " is not in Mac Roman");
      }
      out += char(b);
    }
    return out;
  }

  // Parses t as an integer within lo and hi, both included, or fails with the token's line.
  static int64_t Integer(Lexer& lx, const Token& t, int64_t lo, int64_t hi) {
    if (t.kind != Tok::Number) Fail(lx.file(), t.line, "expected a number");
    // strtoll sets errno only on failure, so an old value must be cleared for the overflow test to
    // mean anything.
    errno = 0;
    char* end = nullptr;
    // Base 0 reads the prefix: 0x10 is 16 and 010 is 8.
    long long v = std::strtoll(t.text.c_str(), &end, 0);
    if (errno || *end || t.text.empty()) Fail(lx.file(), t.line, "bad number '" + t.text + "'");
    if (v < lo || v > hi) Fail(lx.file(), t.line, "value " + t.text + " out of range");
    return v;
  }

  static void Put(std::string& d, uint64_t v, int bytes) {
    // Writes the low bytes of v, highest first. Negative values arrive in two's complement, so -2
    // in two bytes is FF FE.
    for (int k = bytes - 1; k >= 0; --k) d += char((v >> (8 * k)) & 0xFF);
  }

  // Called after the keyword itself was read; line is the keyword's line, kept for the duplicate
  // message at the end.
  void Resource(Lexer& lx, int line) {
    Token type = Expect(lx, Tok::Char, "a four-character type");
    cl::rsrc::Item it;
    std::string code = Roman(lx, type);
    // Counts Mac Roman bytes, so an accented letter is one character even though it takes several
    // bytes in the source.
    if (code.size() != 4) Fail(lx.file(), type.line, "a type has four characters");
    // The first character ends up in the highest byte: 'ABCD' is 0x41424344.
    for (char c : code) it.type = it.type << 8 | uint8_t(c);
    it.id = int16_t(Integer(lx, lx.Next(), -32768, 32767));
    Token t = lx.Next();
    if (t.kind == Tok::String) {
      // Set apart from the name itself, so an empty name "" differs from no name.
      it.hasName = true;
      it.name = Roman(lx, t);
      if (it.name.size() > 255) Fail(lx.file(), t.line, "name longer than 255 bytes");
      t = lx.Next();
    }
    static const std::map<std::string, uint16_t> kAttrs = {{"purgeable", cl::rsrc::kPurgeable},
                                                           {"locked", cl::rsrc::kLocked},
                                                           {"protected", cl::rsrc::kProtected},
                                                           {"preload", cl::rsrc::kPreload}};
    while (t.kind == Tok::Word) {
      auto a = kAttrs.find(t.text);
      if (a == kAttrs.end()) Fail(lx.file(), t.line, "unknown keyword '" + t.text + "'");
      it.attributes |= a->second;
      t = lx.Next();
    }
    if (t.kind != Tok::LBrace) Fail(lx.file(), t.line, "expected '{'");
    // Field consumes the operands of its keyword, so a surplus one, such as the 2 in "u8 1 2",
    // turns up here and is refused.
    for (t = lx.Next(); t.kind != Tok::RBrace; t = lx.Next()) {
      if (t.kind != Tok::Word) Fail(lx.file(), t.line, t.kind == Tok::End ? "missing '}'" : "expected a field");
      Field(lx, t, it.data);
    }
    auto key = std::make_pair(it.type, it.id);
    // The type and id together must be unique over the whole run; names may repeat.
    if (!seen_.insert(key).second)
      Fail(lx.file(), line, "duplicate resource '" + code + "' " + std::to_string(it.id));
    items_.push_back(std::move(it));
  }

  // Appends the bytes of one field to d, reading its operands from lx; f is the keyword, already
  // consumed.
  void Field(Lexer& lx, const Token& f, std::string& d) {
    const std::string& k = f.text;
    struct Int {
      const char* name;
      int bytes;
      int64_t lo, hi;
    };
    static const Int kInts[] = {{"u8", 1, 0, 255},          {"i8", 1, -128, 127},
                                {"u16", 2, 0, 65535},       {"i16", 2, -32768, 32767},
                                {"u32", 4, 0, 4294967295LL}, {"i32", 4, -2147483648LL, 2147483647}};
    for (const Int& i : kInts)
      if (k == i.name) {
        Put(d, uint64_t(Integer(lx, lx.Next(), i.lo, i.hi)), i.bytes);
        return;
      }
    if (k == "fixed") {
      Token n = lx.Next();
      char* end = nullptr;
      double v = n.kind == Tok::Number ? std::strtod(n.text.c_str(), &end) : 0;
      // The kind is tested first because end stays null unless strtod ran.
      if (n.kind != Tok::Number || *end) Fail(lx.file(), n.line, "expected a decimal number");
      // Scales to 16.16: 1.5 becomes 98304, written as 00 01 80 00.
      double r = std::round(v * 65536.0);
      // Written as a negated range test so that NaN, which fails every comparison, is refused too.
      if (!(r >= -2147483648.0 && r <= 2147483647.0))
        Fail(lx.file(), n.line, "value " + n.text + " out of range");
      Put(d, uint64_t(int64_t(r)), 4);
    } else if (k == "ostype") {
      Token c = Expect(lx, Tok::Char, "a four-character code");
      std::string s = Roman(lx, c);
      if (s.size() != 4) Fail(lx.file(), c.line, "a four-character code has four characters");
      d += s;
    } else if (k == "pstr" || k.rfind("pstr", 0) == 0) {
      Token s = Expect(lx, Tok::String, "text");
      std::string r = Roman(lx, s);
      std::string n = k.substr(4);
      // The brackets are optional: pstr<32> and pstr32 both leave "32".
      if (n.size() >= 2 && n.front() == '<' && n.back() == '>') n = n.substr(1, n.size() - 2);
      size_t width = 0;
      if (!n.empty()) {
        // Limiting the width to three digits also keeps std::stoi from overflowing.
        if (n.find_first_not_of("0123456789") != std::string::npos || n.size() > 3)
          Fail(lx.file(), f.line, "unknown keyword '" + k + "'");
        width = size_t(std::stoi(n));
        if (width < 1 || width > 256) Fail(lx.file(), f.line, "bad field width " + n);
      }
      // The width includes the length byte, so pstr<32> holds at most 31 bytes of text.
      size_t most = width ? width - 1 : 255;
      if (r.size() > most)
        Fail(lx.file(), s.line, "text longer than " + std::to_string(most) + " bytes");
      d += char(r.size());
      d += r;
      // Pads to the full width: "abc" in pstr<8> is one length byte, three of text and four zeros.
      if (width) d.append(width - 1 - r.size(), '\0');
    } else if (k == "cstr") {
      d += Roman(lx, Expect(lx, Tok::String, "text"));
      d += '\0';
    } else if (k == "ustr") {
      Token s = Expect(lx, Tok::String, "text");
      std::u16string u;
      for (int32_t c : s.units) {
        char32_t cp = c < 0 ? char32_t(-1 - c) : char32_t(c);
        if (cp >= 0x10000) {
          // Splits into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and DE00.
          cp -= 0x10000;
          u += char16_t(0xD800 + (cp >> 10));
          u += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
          u += char16_t(cp);
        }
      }
      // The limit and the stored length count UTF-16 units, so a surrogate pair counts as two.
      if (u.size() > 65535) Fail(lx.file(), s.line, "text too long");
      Put(d, u.size(), 2);
      for (char16_t c : u) Put(d, c, 2);
    } else if (k == "strlist") {
      std::vector<std::string> list;
      // The list has no end mark. Peek leaves the first token that isn't a string for the next
      // field, and no strings at all gives a count of 0.
      while (lx.Peek().kind == Tok::String) {
        Token t = lx.Next();
        std::string r = Roman(lx, t);
        if (r.size() > 255) Fail(lx.file(), t.line, "text longer than 255 bytes");
        list.push_back(r);
      }
      if (list.size() > 32767) Fail(lx.file(), f.line, "too many strings");
      // The count precedes the strings, which is why they are gathered first.
      Put(d, list.size(), 2);
      for (const std::string& r : list) {
        d += char(r.size());
        d += r;
      }
    } else if (k == "rect") {
      for (int i = 0; i < 4; ++i) Put(d, uint64_t(Integer(lx, lx.Next(), -32768, 32767)), 2);
    } else if (k == "rgb") {
      for (int i = 0; i < 3; ++i) Put(d, uint64_t(Integer(lx, lx.Next(), 0, 65535)), 2);
    } else if (k == "hex") {
      Token s = Expect(lx, Tok::String, "hex digits");
      std::string digits;
      for (int32_t c : s.units) {
        if (c == ' ') continue;
        // The range test comes first because isxdigit accepts only unsigned char values and EOF;
        // it also turns away byte escapes, which are negative.
        if (c < 0 || c > 127 || !std::isxdigit(c)) Fail(lx.file(), s.line, "bad hex digit");
        digits += char(c);
      }
      if (digits.size() % 2) Fail(lx.file(), s.line, "odd number of hex digits");
      for (size_t i = 0; i < digits.size(); i += 2) d += char(std::stoi(digits.substr(i, 2), nullptr, 16));
    } else if (k == "zero") {
      d.append(size_t(Integer(lx, lx.Next(), 0, 1 << 24)), '\0');
    } else if (k == "align") {
      // Padding is measured from the start of this resource's data. With 5 bytes written, align 4
      // adds three zeros; at a multiple of n it adds none.
      size_t n = size_t(Integer(lx, lx.Next(), 1, 65536));
      while (d.size() % n) d += '\0';
    } else if (k == "file") {
      Token s = Expect(lx, Tok::String, "a file name");
      std::string path = Resolve(lx, s), bytes;
      if (!ReadFile(path, bytes)) Fail(lx.file(), s.line, "cannot read " + path);
      // Recorded so that the depfile lists embedded files as well as sources.
      deps_.push_back(path);
      d += bytes;
    } else {
      Fail(lx.file(), f.line, "unknown keyword '" + k + "'");
    }
  }

 private:
  std::string bin_;
  std::set<std::string> open_;
  std::set<std::pair<ResType, int16_t>> seen_;
  std::vector<cl::rsrc::Item> items_;
  std::vector<std::string> deps_;
};

}  // namespace

// Returns 0 on success, 1 when compiling or writing fails and 2 for a wrong command line.
int main(int argc, char** argv) {
  std::string bin = ".", depfile, output;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option in last place has no value, so it drops through to the usage message.
    if ((a == "--bin" || a == "--depfile" || a == "-o") && i + 1 < argc) {
      (a == "--bin" ? bin : a == "-o" ? output : depfile) = argv[++i];
    } else if (!a.empty() && a[0] != '-') {
      sources.push_back(a);
    } else {
      std::fprintf(stderr, "usage: resc [--bin DIR] [--depfile FILE] -o OUTPUT SOURCE...\n");
      return 2;
    }
  }
  if (output.empty() || sources.empty()) {
    std::fprintf(stderr, "usage: resc [--bin DIR] [--depfile FILE] -o OUTPUT SOURCE...\n");
    return 2;
  }
  // Everything is compiled before the output is touched, so an error in a source leaves the
  // previous result as it was.
  Compiler c(bin);
  try {
    for (const std::string& s : sources) c.Source(s);
  } catch (const Failure& f) {
    std::fprintf(stderr, "%s\n", f.message.c_str());
    return 1;
  }
  std::string bytes = cl::rsrc::Encode(c.items());
  // The bytes go to a temporary name first and are then renamed, so a failed write never leaves a
  // partial file under the output name.
  std::string tmp = output + ".tmp";
  {
    // The enclosing block closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing brings out buffered write errors while they can still be reported; a failed open is
    // caught here too, since the stream is already in a failed state.
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write\n", output.c_str());
      std::remove(tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), output.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write\n", output.c_str());
    return 1;
  }
  // Written last, as a make rule with the output as target and each source, include and embedded
  // file as a prerequisite.
  if (!depfile.empty()) {
    std::ofstream d(depfile);
    auto esc = [](const std::string& p) {
      std::string o;
      for (char ch : p) {
        if (ch == ' ') o += '\\';
        o += ch;
      }
      return o;
    };
    d << esc(output) << ":";
    for (const std::string& p : c.deps()) d << " \\\n  " << esc(p);
    d << "\n";
  }
  return 0;
}
