// Feeds one input to one of the engine's readers, in the working folder
// with dhpath naming it, and checks that the reader ended in a clear result
// and left its tables inside their areas. Shared by the robustness tests
// and the libFuzzer targets.
#pragma once

#include <string>

namespace dicttest {

// The code file dhco01; the reader's result (0 or -1), or 99 when a table
// it left breaks its bounds.
int FeedCode(const std::string& bytes);
// The table file dhta01 read into an area of exactly tabspac bytes.
int FeedTable(const std::string& bytes);
// The configuration file, section DH01.
int FeedConfig(const std::string& bytes);
// Language 1 with a good code and table file and the exception pair
// dtex01.cat and dtex01.txt, then a search for each of a few words.
int FeedExceptions(const std::string& catalogue, const std::string& text);

// Good inputs for each reader (the seeds of the mutations).
std::string GoodCode();
std::string GoodTable();
std::string GoodConfig();
std::string GoodCatalogue();
std::string GoodText();

}  // namespace dicttest
