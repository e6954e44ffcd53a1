// The device path string the device table was last built from, kept for
// the restarts that rebuild the table.
#pragma once

#include <string>

class DevicePathStringMgr {
 public:
  // Made on first use, destroyed at process exit.
  static DevicePathStringMgr& GetInstance();
  void SetDevicePathString(const char* path);
  // Never null; empty before the first start-up.
  const char* GetDevicePathString() const { return path_.c_str(); }

  DevicePathStringMgr() = default;
  ~DevicePathStringMgr() = default;
  DevicePathStringMgr(const DevicePathStringMgr&) = delete;
  DevicePathStringMgr& operator=(const DevicePathStringMgr&) = delete;

 private:
  std::string path_;
};
