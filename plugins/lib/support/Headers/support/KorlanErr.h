// The plug-in's errors: exceptions carry a small index (or a platform code,
// 0 or below, passed through) that an error manager maps to a host error
// number, registering each message text with the host once per language.
#pragma once

#include <cstdint>

class SimpleErrMgr;

class BaseErr {
 public:
  explicit BaseErr(int16_t code) : mCode(code) {}
  virtual ~BaseErr() = default;
  int16_t mCode;
};

class SimpleErr : public BaseErr {
 public:
  using BaseErr::BaseErr;
  ~SimpleErr() override = default;
  // Reports the error to the host (aderror 637).
  virtual void GiveErr();
  // The host's error number for mCode.
  virtual int16_t GetFolianError();
  virtual SimpleErrMgr* GetErrorMgr() = 0;
};

// Thrown by value, caught by reference.
class KorlanErr : public SimpleErr {
 public:
  explicit KorlanErr(int16_t code) : SimpleErr(code) {}
  KorlanErr(const KorlanErr&) = default;
  ~KorlanErr() override = default;
  SimpleErrMgr* GetErrorMgr() override;
};

class BaseErrMgr {
 public:
  virtual ~BaseErrMgr() = default;
  void SetLanguageID(int16_t id) { mLanguageID = id; }
  int16_t GetLanguageID() const { return mLanguageID; }

 protected:
  int16_t mLanguageID = 0;
};

class SimpleErrMgr : public BaseErrMgr {
 public:
  SimpleErrMgr() = default;
  SimpleErrMgr(const SimpleErrMgr&) = delete;
  SimpleErrMgr& operator=(const SimpleErrMgr&) = delete;
  ~SimpleErrMgr() override;
  // Forgets every number looked up so far; the next lookups read the list
  // of the new language.
  virtual void ChangeErrorLanguage(int16_t language);
  virtual int16_t GetResourceID() = 0;
  virtual int16_t GetNumErrors() = 0;
  int16_t GetErrorNum(int16_t index);

 protected:
  int16_t* mErrorNums = nullptr;  // GetNumErrors() slots, 0 = not looked up
};

class KorlanErrMgr : public SimpleErrMgr {
 public:
  static KorlanErrMgr* GetInstance();
  int16_t GetResourceID() override { return 25000; }
  int16_t GetNumErrors() override { return 42; }

 private:
  KorlanErrMgr() = default;
};
