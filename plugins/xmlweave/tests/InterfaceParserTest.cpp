// The parser service for other plug-ins against independent parsers: the
// event streams expat (Python's xml.sax) reports, xmllint's verdicts on
// well-formedness and validity; handlers that throw, long messages, and an
// external DTD on a local socket that must never be contacted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <xercesc/sax/SAXParseException.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "InterfaceKit.h"
#include "xmlweave/ClientXmlParser.h"

namespace {

using xmltest::ReadFile;
using xmltest::Shell;

const std::string kData = XML_TEST_DATA;

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool LintAccepts(const std::string& options, const std::string& path) {
  int rc = -1;
  Shell("xmllint " + options + " --noout '" + path + "'", &rc);
  return rc == 0;
}

// The client plug-in has the XML plug-in parse what the test sends.
class ParserServiceTest : public xmltest::InterfaceTest {
 protected:
  void SetUp() override {
    InterfaceTest::SetUp();
    StartWithClient();
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = disk() + "/" + name;
    WriteFile(path, text);
    return path;
  }
  struct Seen {
    std::string events;                // the stream, one event a line
    std::vector<std::string> reports;  // "K line column message"
    int64_t errorFlag, fatalFlag, startDocuments, resets, ownFile;
  };
  // scheme < 0: the two-argument form. Options and throwAt as the client's
  // parse command takes them.
  Seen Parse(const std::string& text, int scheme = -1, int64_t options = 0, int throwAt = 0, int parses = 1) {
    const ClientCommand c = Send(200, {scheme, options, throwAt, parses}, text);
    EXPECT_EQ(c.result, 0);
    Seen seen{"", {}, c.values[0], c.values[1], c.values[3], c.values[4], c.values[5]};
    std::istringstream lines(Text(c));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("! ", 0) == 0)
        seen.reports.push_back(line.substr(2));
      else
        seen.events += (seen.events.empty() ? "" : "\n") + line;
    }
    EXPECT_EQ(int64_t(seen.reports.size()), c.values[2]);
    return seen;
  }
};

// A document with an internal subset: a defaulted attribute, an internal
// entity, character references and whitespace in element content.
const char kInternalDTD[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE list [\n"
    "  <!ELEMENT list (entry*)>\n"
    "  <!ELEMENT entry (#PCDATA)>\n"
    "  <!ATTLIST entry kind CDATA \"plain\" n CDATA #IMPLIED>\n"
    "  <!ENTITY who \"Zoë &amp; Ä\">\n"
    "]>\n"
    "<list>\n  <entry n=\"1\">&who; &#x263A; &#65;</entry>\n  <entry kind=\"x\"/>\n</list>\n";

// A fixture with its DTD as the internal subset (where parameter entities
// may not stand inside declarations, so book's one is spelt out).
std::string Internal(const std::string& name, const std::string& variant = "-ok") {
  std::string dtd = ReadFile(kData + name + ".dtd");
  const std::string declaration = "<!ENTITY % inline \"em | code\">", use = "%inline;";
  if (size_t at = dtd.find(declaration); at != std::string::npos) dtd.erase(at, declaration.size());
  for (size_t at; (at = dtd.find(use)) != std::string::npos;) dtd.replace(at, use.size(), "em | code");
  const std::string body = ReadFile(kData + name + variant + ".xml");
  const std::string root = body.substr(1, body.find_first_of(" >") - 1);
  return "<!DOCTYPE " + root + " [\n" + dtd + "]>\n" + body;
}

TEST_F(ParserServiceTest, EventStreamsEqualExpats) {
  ASSERT_EQ(Shell("/usr/bin/python3 " + kData + "sax_events.py write '" + disk() + "'"), "");
  const std::vector<std::string> corpus = {
      kData + "book-ok.xml",
      kData + "models-ok.xml",
      kData + "models-bad.xml",
      disk() + "/minidom-utf8.xml",
      disk() + "/minidom-pretty-utf16.xml",
      disk() + "/minidom-latin1.xml",
      Write("internal.xml", kInternalDTD),
      Write("book-internal.xml", Internal("book")),
  };
  for (const std::string& path : corpus) {
    SCOPED_TRACE(path);
    int rc = -1;
    std::string expected = Shell("/usr/bin/python3 " + kData + "sax_events.py events '" + path + "'", &rc);
    ASSERT_EQ(rc, 0) << expected;
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    for (int scheme : {-1, 0}) {
      const Seen seen = Parse(ReadFile(path), scheme);
      EXPECT_EQ(seen.events, expected) << "scheme " << scheme;
      EXPECT_EQ(seen.startDocuments, 1);
      EXPECT_EQ(seen.fatalFlag, 0);
    }
  }
}

// Ten levels of ten references each: 10^9 expansions unless limited.
std::string Laughs() {
  std::string d = "<!DOCTYPE l [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    d += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) d += "&l" + std::to_string(i - 1) + ";";
    d += "\">";
  }
  return d + "]><l>&l9;</l>";
}

TEST_F(ParserServiceTest, FatalFlagExactlyWhenXmllintRejects) {
  const std::vector<std::string> docs = {
      Laughs(),
      "<a><b></a>",
      "<a>text</a><b/>",
      "<a x='1' x='2'/>",
      "<a x=\"<\"/>",
      "<a>&undefined;</a>",
      "<a>&#xD800;</a>",
      "<a>fish & chips</a>",
      "",
      "<?xml version='1.0'?>",
      "<a>\x01</a>",
      "<a><!-- ok --><![CDATA[ <ok> ]]></a>",
      "<?xml version='1.0' encoding='utf-8'?><r a='&amp;&lt;'>&#x10FFFF;</r>",
      "<r>\xC3\x28</r>",
      ReadFile(kData + "book-bad.xml"),
  };
  for (size_t i = 0; i < docs.size(); ++i) {
    SCOPED_TRACE("document " + std::to_string(i) + ": " + docs[i]);
    const std::string path = Write("doc" + std::to_string(i) + ".xml", docs[i]);
    const Seen seen = Parse(docs[i]);
    EXPECT_EQ(seen.fatalFlag, LintAccepts("", path) ? 0 : 1);
    EXPECT_EQ(seen.resets, 1);
    if (i == 0) {
      ASSERT_FALSE(seen.reports.empty());
      EXPECT_NE(seen.reports.back().find("expands entities"), std::string::npos) << seen.reports.back();
    }
  }
}

TEST_F(ParserServiceTest, ErrorFlagWithSchemeAlwaysExactlyWhenXmllintFindsItInvalid) {
  const std::vector<std::string> docs = {
      Internal("book"),
      Internal("book", "-bad"),
      Internal("models"),
      Internal("models", "-bad"),
      kInternalDTD,
      "<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]><a><b/></a>",
      "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a id ID #REQUIRED>]><a/>",
      "<!DOCTYPE a [<!ELEMENT a ANY>]><a><c/></a>",
      "<a/>",
  };
  for (size_t i = 0; i < docs.size(); ++i) {
    SCOPED_TRACE("document " + std::to_string(i));
    const std::string path = Write("valid" + std::to_string(i) + ".xml", docs[i]);
    // The byte above the low one is not the scheme's.
    Seen seen = Parse(docs[i], 0x301);
    EXPECT_EQ(seen.errorFlag, LintAccepts("--valid", path) ? 0 : 1) << Shell("xmllint --valid --noout " + path);
    EXPECT_EQ(seen.fatalFlag, 0);
    // Scheme 0 never reports validity.
    seen = Parse(docs[i], 0);
    EXPECT_EQ(seen.errorFlag, 0);
  }
}

TEST_F(ParserServiceTest, FlagsAreClearedAtEachParseAndSetBeforeEachReport) {
  constexpr int64_t kPresetFlags = 16;
  Seen seen = Parse("<a/>", -1, kPresetFlags);
  EXPECT_EQ(seen.errorFlag, 0);
  EXPECT_EQ(seen.fatalFlag, 0);
  seen = Parse("<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]><a/>\n<x>", 1);
  // Each report with the flags as its handler found them.
  ASSERT_EQ(seen.reports.size(), 2u);
  EXPECT_EQ(seen.reports[0].substr(0, 2), "E ");
  EXPECT_EQ(seen.reports[1].substr(0, 4), "F 2 ");
  EXPECT_EQ(seen.errorFlag, 1);
  EXPECT_EQ(seen.fatalFlag, 1);
}

TEST_F(ParserServiceTest, ElementWithoutAttributesGetsOnlyTheNull) {
  // The client's handler reads pairs up to the null: anything else in the
  // array would show as pairs, or as a read past it.
  EXPECT_EQ(Parse("<a><b x='1' y=''/></a>").events, "S 0061\nS 0062 0078=0031 0079=\nE 0062\nE 0061");
}

TEST_F(ParserServiceTest, HandlerThrowingFromStartElementEndsTheParse) {
  // The second start throws, at the second parse of the same object.
  const Seen seen = Parse("<a><b><c/></b>text</a>", -1, 0, 2, 2);
  EXPECT_EQ(seen.events, "S 0061\nS 0062\nS 0063\nE 0063\nE 0062\nC 0074006500780074\nE 0061\nS 0061\nS 0062");
  EXPECT_TRUE(seen.reports.empty());
  EXPECT_EQ(Parse("<z/>").events, "S 007a\nE 007a");
}

TEST_F(ParserServiceTest, NoHandlersAndBadBuffersAreHarmless) {
  constexpr int64_t kNoDocumentHandler = 1, kNoErrorHandler = 2, kNullBuffer = 4, kNegativeLength = 8;
  EXPECT_EQ(Parse("<a>x</a>", -1, kNoErrorHandler).events, "S 0061\nC 0078\nE 0061");
  Seen seen = Parse("<a>x</a><b>", -1, kNoDocumentHandler);
  EXPECT_EQ(seen.events, "");
  EXPECT_EQ(seen.fatalFlag, 1);
  EXPECT_EQ(Parse("<a>", 1, kNoDocumentHandler | kNoErrorHandler).events, "");
  for (int64_t options : {kNullBuffer, kNegativeLength}) {
    SCOPED_TRACE(options);
    seen = Parse("<a>x</a>", -1, options);
    EXPECT_EQ(seen.events, "");
    EXPECT_EQ(seen.fatalFlag, 1);
  }
  EXPECT_EQ(Parse("").fatalFlag, 1);
}

// The client's error handler reads each message while the parse runs; the
// client's resource file is current again afterwards either way.
TEST_F(ParserServiceTest, TheCallersResourceFileIsCurrentAfterTheParse) {
  for (const char* text : {"<a>x</a>", "<a>x</b>"}) {
    SCOPED_TRACE(text);
    const Seen seen = Parse(text);
    EXPECT_EQ(seen.reports.empty(), text[6] == 'a');
    EXPECT_EQ(seen.ownFile, 1);
  }
}

TEST_F(ParserServiceTest, ErrStringIsTheMessageCutTo255) {
  using xercesc::SAXParseException;
  const std::u16string a254(254, u'a');
  struct Case {
    std::u16string message;
    std::string expected;
  } cases[] = {
      {u"", ""},
      {u"short", "short"},
      {std::u16string(255, u'b'), std::string(255, 'b')},
      {std::u16string(256, u'c'), std::string(255, 'c')},
      {std::u16string(300, u'd'), std::string(255, 'd')},
      // In the local (UTF-8) set a character is not cut in two.
      {a254 + u"\u00e9", std::string(254, 'a')},
      {a254.substr(0, 251) + u"\u00e9\u65e5", std::string(251, 'a') + "\xC3\xA9"},
      {a254.substr(0, 250) + u"\u00e9\u65e5", std::string(250, 'a') + "\xC3\xA9\xE6\x97\xA5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    SAXParseException e(reinterpret_cast<const XMLCh*>(c.message.c_str()), nullptr, nullptr, 3, 9);
    ClientXmlParser_Exception ours(e);
    const char* s = ours.GetErrString();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, c.expected);
    EXPECT_EQ(ours.GetErrString(), s);  // the same buffer, remade
    EXPECT_EQ(ours.GetLine(), 3);
    EXPECT_EQ(ours.GetColumn(), 9);
  }
  // A report through the client: the message alone, no line or column in it.
  const Seen seen = Parse("<a>\n<b></a>");
  ASSERT_EQ(seen.reports.size(), 1u);
  std::istringstream report(seen.reports[0]);
  char kind = 0;
  int line = 0, column = 0;
  std::string message;
  report >> kind >> line >> column;
  std::getline(report >> std::ws, message);
  EXPECT_EQ(kind, 'F');
  EXPECT_EQ(line, 2);
  EXPECT_GT(column, 0);
  EXPECT_EQ(message.find("line"), std::string::npos) << message;
  EXPECT_NE(message.find("'b'"), std::string::npos) << message;
}

TEST_F(ParserServiceTest, ExternalDTDOverTheNetworkIsAnErrorAndNeverFetched) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/d.dtd";
  for (int scheme : {-1, 0, 1, 2}) {
    SCOPED_TRACE(scheme);
    const Seen seen = Parse("<!DOCTYPE a SYSTEM '" + url + "'><a/>", scheme);
    EXPECT_EQ(seen.errorFlag, 1);
    ASSERT_FALSE(seen.reports.empty());
    EXPECT_NE(seen.reports[0].find(url), std::string::npos) << seen.reports[0];
  }
  pollfd p{listener, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the parser connected to the socket";
  close(listener);
}

}  // namespace
