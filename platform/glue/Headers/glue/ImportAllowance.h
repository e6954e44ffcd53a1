// The most text an import hands the host. Every character of a text file
// comes from its bytes: a replaced mark, a list number or a return added at
// a paragraph's end costs a few characters, never more than a handful per
// byte. An import past that allowance is a reader going round on a damaged
// or hostile file, and is refused rather than left to grow without end.
#pragma once

#include <cstdint>

class ImportAllowance {
 public:
  static constexpr int64_t kPerByte = 8;
  static constexpr int64_t kSlack = 4096;

  void start(int64_t fileBytes) { left_ = (fileBytes > 0 ? fileBytes : 0) * kPerByte + kSlack; }
  // A reader whose file has no known length grants the bytes as they come.
  void grant(int64_t bytes) { left_ += (bytes > 0 ? bytes : 0) * kPerByte; }
  // False once the characters handed over pass what the file can hold.
  bool take(int64_t characters) {
    left_ -= characters > 0 ? characters : 0;
    return left_ >= 0;
  }

 private:
  int64_t left_ = kSlack;
};
