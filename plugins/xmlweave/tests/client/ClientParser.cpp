// The parser-service commands: the client has the XML plug-in parse the
// document the test sends, through a parser object the factory makes, and
// hands back what its handlers saw.
#include "ClientCommands.h"
#include "ParserEvents.h"
#include "carbonlite/Resources.h"

namespace {

enum : int32_t {
  // args: scheme (-1: the two-argument form), option bits, the start that
  // throws (from 1; 0 none), parses with the same object (0: one). Output:
  // the event lines, then "! K line column message" for each report of the
  // last parse. values: error flag, fatal flag, reports, document starts,
  // resets (all of the last parse), the client's resource file is current
  // after the parses.
  kParse = 200,
  // args: scheme, parses (0: one). values: elements, attributes,
  // characters, fatal flag.
  kCount = 201,
};

enum : int64_t {
  kNoDocumentHandler = 1,
  kNoErrorHandler = 2,
  kNullBuffer = 4,
  kNegativeLength = 8,
  kPresetFlags = 16,  // both flags 7 before the parse
};

// The factory takes back what it made, on every path.
class Parser {
 public:
  explicit Parser(korlanAD::KorlanADFactory* f) : mFactory(f), mParser(f->CreateXmlParser()) {}
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  ~Parser() { mFactory->Dispose(mParser); }
  korlanAD::XmlParser* operator->() const { return mParser; }
  explicit operator bool() const { return mParser != nullptr; }

 private:
  korlanAD::KorlanADFactory* mFactory;
  korlanAD::XmlParser* mParser;
};

void Run(const Parser& parser, const ClientCommand& c, int64_t scheme, int64_t options) {
  char* buffer = options & kNullBuffer ? nullptr : const_cast<char*>(static_cast<const char*>(c.input));
  const int32_t length = options & kNegativeLength ? -1 : int32_t(c.inputSize);
  if (scheme < 0)
    parser->ParseDocument(buffer, length);
  else
    parser->ParseDocument(buffer, length, unsigned(scheme));
}

}  // namespace

int32_t ParserCommand(ClientCommand& c) {
  korlanAD::KorlanADFactory* f = client::Factory();
  if (!f) return -1;
  Parser parser(f);
  if (!parser) return -2;
  const int64_t asked = c.args[c.command == kParse ? 3 : 1], parses = asked > 0 ? asked : 1;
  switch (c.command) {
    case kParse: {
      const int64_t options = c.args[1];
      parserevents::Recorder events;
      parserevents::Errors errors;
      parser->SetDocumentHandler(options & kNoDocumentHandler ? nullptr : &events);
      parser->SetErrorHandler(options & kNoErrorHandler ? nullptr : &errors);
      const int16_t file = CurResFile();
      for (int64_t i = 0; i < parses; ++i) {
        // Counted from the last parse's first start.
        events.throwAtStart = i == parses - 1 && c.args[2] > 0 ? int(events.attributeEntries.size() + c.args[2]) : 0;
        errors = {};
        if (options & kPresetFlags) errors.mErrorFlag = errors.mFatalErrorFlag = 7;
        Run(parser, c, c.args[0], options);
      }
      std::string text = events.Lines();
      for (const auto& r : errors.reports)
        text += std::string(text.empty() ? "" : "\n") + "! " + r.kind + ' ' + std::to_string(r.line) + ' ' +
                std::to_string(r.column) + ' ' + r.message;
      client::Output(c, text);
      c.values[0] = errors.mErrorFlag;
      c.values[1] = errors.mFatalErrorFlag;
      c.values[2] = int64_t(errors.reports.size());
      c.values[3] = events.startDocuments;
      c.values[4] = errors.resets;
      c.values[5] = CurResFile() == file;
      return 0;
    }
    case kCount: {
      parserevents::Counter counter;
      parserevents::Errors errors;
      parser->SetDocumentHandler(&counter);
      parser->SetErrorHandler(&errors);
      for (int64_t i = 0; i < parses; ++i) Run(parser, c, c.args[0], 0);
      c.values[0] = int64_t(counter.elements);
      c.values[1] = int64_t(counter.attributes);
      c.values[2] = int64_t(counter.chars);
      c.values[3] = errors.mFatalErrorFlag;
      return 0;
    }
    default: return client::kUnknownCommand;
  }
}
