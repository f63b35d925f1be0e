#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/fd_line.hpp"

namespace hk {

// The caller's line on a serial device (a modem's port), driven through termios.
//
// ComOpen opens the device without waiting for carrier, saves its settings and sets raw
// mode: speed 0 keeps the speed and the line format found (as the BBS left them), another
// speed sets it with the data bits and parity asked; flow control 1 (XON/XOFF), 2
// (RTS/CTS) or 3 (both) is handed to the system; DTR and RTS are raised. Hang-up on
// close is switched off, so that ComClose and the door's idle re-open never drop the
// caller; ComClose restores the saved settings (still without hang-up on close).
// Carrier is the modem's DCD line; a device without modem lines (a pseudo-terminal)
// has carrier until the other side closes.
class SerialLine : public DescriptorLine {
 public:
  using EnvLookup = std::function<std::string(const std::string&)>;

  // A line on the device `devicePath` (the port passed to ComOpen is not looked at).
  SerialLine(Clock& clock, HangupSignals& hangup, std::string devicePath);
  // A line whose device ComOpen picks by its port number (SerialDevicePath).
  SerialLine(Clock& clock, HangupSignals& hangup, EnvLookup getEnv);
  ~SerialLine() override;

  // The device for DOS port `port`: the environment's HATCHKIT_COM<n> when set, else
  // /dev/ttyS<n-1>. The standard base addresses 3F8h, 2F8h, 3E8h, 2E8h stand for ports
  // 1 to 4; "" for a port without a device.
  static std::string SerialDevicePath(int port, const EnvLookup& getEnv);

  // Throws RuntimeError (53 no such device, 70 permission denied, 75 otherwise) when
  // the device cannot be opened.
  void ComOpen(int16_t port, int16_t irq, int16_t dataBits, int16_t parity, int32_t speed,
               int16_t flowControl) override;
  void ComClose() override;
  void ComSetDtr(bool on) override;
  // True when the device has modem control lines (DCD, DTR); known after ComOpen.
  bool HasModemLines() const { return modemLines_; }
  const std::string& DevicePath() const { return path_; }

 protected:
  bool CarrierDetect() override;

 private:
  void CloseDevice();

  std::string path_;
  EnvLookup getEnv_;
  int fd_ = -1;
  bool modemLines_ = false;
  bool ttySaved_ = false;
  termios saved_{};
};

}  // namespace hk
