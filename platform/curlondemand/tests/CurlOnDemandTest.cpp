// The stand-in for libcurl: Xerces starts and ends without the real library
// and what it needs; the first transfer loads it, and calls reach it.
#include <gtest/gtest.h>
#include <link.h>
#include <xercesc/util/PlatformUtils.hpp>

#include <filesystem>
#include <string>

extern "C" {
void* curl_easy_init();
int curl_easy_setopt(void* easy, int option, ...);
int curl_easy_getinfo(void* easy, int info, ...);
void curl_easy_cleanup(void* easy);
}

namespace {

constexpr int kUrl = 10002;               // CURLOPT_URL
constexpr int kResponseCode = 0x200002;   // CURLINFO_RESPONSE_CODE

// How many loaded objects have this file name.
int Loaded(const std::string& file) {
  struct Look {
    const std::string* file;
    int count;
  } look{&file, 0};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* l = static_cast<Look*>(data);
        if (info->dlpi_name && std::filesystem::path(info->dlpi_name).filename() == *l->file) ++l->count;
        return 0;
      },
      &look);
  return look.count;
}

TEST(CurlOnDemand, TheRealLibraryComesWithTheFirstTransfer) {
  const std::string curl = std::filesystem::path(VF_REAL_CURL).filename();
  xercesc::XMLPlatformUtils::Initialize();
  xercesc::XMLPlatformUtils::Terminate();
  xercesc::XMLPlatformUtils::Initialize();
  EXPECT_EQ(Loaded(curl), 1);  // the stand-in alone
  EXPECT_EQ(Loaded("libgnutls.so.30"), 0);

  void* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  EXPECT_EQ(Loaded(curl), 2);
  EXPECT_EQ(Loaded("libgnutls.so.30"), 1);
  EXPECT_EQ(curl_easy_setopt(easy, kUrl, "http://example.invalid/"), 0);
  long code = -1;
  EXPECT_EQ(curl_easy_getinfo(easy, kResponseCode, &code), 0);
  EXPECT_EQ(code, 0);  // nothing transferred
  curl_easy_cleanup(easy);
  xercesc::XMLPlatformUtils::Terminate();
}

}  // namespace
