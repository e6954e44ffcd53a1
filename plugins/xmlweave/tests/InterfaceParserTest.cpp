// The parser service for other plug-ins against independent parsers: the
// event streams expat (Python's xml.sax) reports, xmllint's verdicts on
// well-formedness and validity; handlers that throw, long messages, and an
// external DTD on a local socket that must never be contacted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xercesc/sax/SAXParseException.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "XmlTestKit.h"
#include "client/ParserEvents.h"
#include "xmlweave/ClientXmlParser.h"

namespace {

const std::string kData = XML_TEST_DATA;

std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool LintAccepts(const std::string& options, const std::string& path) {
  int rc = -1;
  Shell("xmllint " + options + " --noout '" + path + "'", &rc);
  return rc == 0;
}

class ParserServiceTest : public xmltest::XmlTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = disk() + "/" + name;
    WriteFile(path, text);
    return path;
  }
  // Parses text with the recording handlers; scheme < 0: the two-argument form.
  void Parse(std::string text, int scheme = -1) {
    ClientXmlParser parser;
    parser.SetDocumentHandler(&events);
    parser.SetErrorHandler(&errors);
    if (scheme < 0)
      parser.ParseDocument(text.data(), int32_t(text.size()));
    else
      parser.ParseDocument(text.data(), int32_t(text.size()), unsigned(scheme));
  }
  parserevents::Recorder events;
  parserevents::Errors errors;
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
      kData + "book-ok.xml",   kData + "models-ok.xml",   kData + "models-bad.xml",
      disk() + "/minidom-utf8.xml", disk() + "/minidom-pretty-utf16.xml", disk() + "/minidom-latin1.xml",
      Write("internal.xml", kInternalDTD),     Write("book-internal.xml", Internal("book")),
  };
  for (const std::string& path : corpus) {
    SCOPED_TRACE(path);
    int rc = -1;
    std::string expected = Shell("/usr/bin/python3 " + kData + "sax_events.py events '" + path + "'", &rc);
    ASSERT_EQ(rc, 0) << expected;
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    for (int scheme : {-1, 0}) {
      events = {};
      errors = {};
      Parse(ReadFile(path), scheme);
      EXPECT_EQ(events.Lines(), expected) << "scheme " << scheme;
      EXPECT_EQ(events.startDocuments, 1);
      EXPECT_EQ(errors.mFatalErrorFlag, 0);
    }
  }
}

TEST_F(ParserServiceTest, FatalFlagExactlyWhenXmllintRejects) {
  const std::vector<std::string> docs = {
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
    errors = {};
    Parse(docs[i]);
    EXPECT_EQ(errors.mFatalErrorFlag, LintAccepts("", path) ? 0 : 1);
    EXPECT_EQ(errors.resets, 1);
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
    Parse(docs[i], 0x301);
    EXPECT_EQ(errors.mErrorFlag, LintAccepts("--valid", path) ? 0 : 1) << Shell("xmllint --valid --noout " + path);
    EXPECT_EQ(errors.mFatalErrorFlag, 0);
    // Scheme 0 never reports validity.
    Parse(docs[i], 0);
    EXPECT_EQ(errors.mErrorFlag, 0);
  }
}

TEST_F(ParserServiceTest, FlagsAreClearedAtEachParseAndSetBeforeEachReport) {
  errors.mErrorFlag = errors.mFatalErrorFlag = 7;
  Parse("<a/>");
  EXPECT_EQ(errors.mErrorFlag, 0);
  EXPECT_EQ(errors.mFatalErrorFlag, 0);
  Parse("<!DOCTYPE a [<!ELEMENT a (b)><!ELEMENT b EMPTY>]><a/>\n<x>", 1);
  ASSERT_EQ(errors.reports.size(), 2u);
  EXPECT_EQ(errors.reports[0].kind, 'E');
  EXPECT_EQ(errors.reports[0].errorFlag, 1);
  EXPECT_EQ(errors.reports[0].fatalFlag, 0);
  EXPECT_EQ(errors.reports[1].kind, 'F');
  EXPECT_EQ(errors.reports[1].fatalFlag, 1);
  EXPECT_EQ(errors.reports[1].line, 2);
}

TEST_F(ParserServiceTest, ElementWithoutAttributesGetsOnlyTheNull) {
  Parse("<a><b x='1' y=''/></a>");
  EXPECT_EQ(events.attributeEntries, (std::vector<size_t>{0, 4}));
}

TEST_F(ParserServiceTest, HandlerThrowingFromStartElementEndsTheParse) {
  events.throwAt = "0062";  // <b>
  Parse("<a><b><c/></b>text</a>");
  EXPECT_EQ(events.Lines(), "S 0061\nS 0062");
  EXPECT_TRUE(errors.reports.empty());
  // The parser is usable again afterwards.
  events = {};
  Parse("<z/>");
  EXPECT_EQ(events.Lines(), "S 007a\nE 007a");
}

TEST_F(ParserServiceTest, NoHandlersAndBadBuffersAreHarmless) {
  ClientXmlParser parser;
  char doc[] = "<a>x</a>";
  parser.ParseDocument(doc, int32_t(sizeof doc - 1));
  parser.ParseDocument(doc, -5, 1);
  parser.SetErrorHandler(&errors);
  for (int32_t length : {-1, 0}) {
    errors = {};
    parser.ParseDocument(doc, length);
    EXPECT_EQ(errors.mFatalErrorFlag, 1) << length;
  }
  errors = {};
  parser.ParseDocument(nullptr, 100);
  EXPECT_EQ(errors.mFatalErrorFlag, 1);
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
  // A real report: message alone, no line or column in it.
  Parse("<a>\n<b></a>");
  ASSERT_FALSE(errors.reports.empty());
  const auto& r = errors.reports.back();
  EXPECT_EQ(r.kind, 'F');
  EXPECT_EQ(r.line, 2);
  EXPECT_GT(r.column, 0);
  EXPECT_EQ(r.message.find("line"), std::string::npos) << r.message;
  EXPECT_NE(r.message.find("b"), std::string::npos) << r.message;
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
    errors = {};
    Parse("<!DOCTYPE a SYSTEM '" + url + "'><a/>", scheme);
    EXPECT_EQ(errors.mErrorFlag, 1);
    ASSERT_FALSE(errors.reports.empty());
    EXPECT_NE(errors.reports[0].message.find(url), std::string::npos) << errors.reports[0].message;
  }
  pollfd p{listener, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the parser connected to the socket";
  close(listener);
}

}  // namespace
