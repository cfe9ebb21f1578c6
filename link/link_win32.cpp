// Win32 serial port: CreateFileA on \\.\COM<n>, the DCB and COMMTIMEOUTS
// of the fixed line settings, and one blocking ReadFile or WriteFile per
// transfer.
#include <windows.h>

#include <utility>

#include "link/box_link.h"

namespace tolvek::link {
namespace {

// Owns one kernel handle. Empty means INVALID_HANDLE_VALUE, never a closed
// value: a later CreateFile may be handed the same number for another file,
// and a transfer on a stale handle would reach that file.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const noexcept { return handle_; }
  bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }

  HANDLE release() noexcept { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

  // The result of CloseHandle is not examined: the handle is gone either way.
  void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

class Win32Port final : public Port {
 public:
  bool Open(const std::string& device) override {
    PortHandle.reset(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    return PortHandle.valid();
  }

  // Only the four line fields change; flow control, special characters and
  // buffer limits stay as the driver had them.
  void SetUp() override {
    PortSettings.DCBlength = sizeof(PortSettings);
    GetCommState(PortHandle.get(), &PortSettings);
    PortSettings.BaudRate = kBaudRate;
    PortSettings.ByteSize = 8;
    PortSettings.Parity = NOPARITY;
    PortSettings.StopBits = ONESTOPBIT;
    SetCommState(PortHandle.get(), &PortSettings);
    SetCommTimeouts(PortHandle.get(), &PortTimeouts);
  }

  // A reply that came after its read timed out would otherwise be taken as
  // the answer to this request, and every answer after it would be one late.
  bool Send(std::span<const std::uint8_t> request) override {
    PurgeComm(PortHandle.get(), PURGE_RXCLEAR);
    OVERLAPPED transfer{};
    DWORD written = 0;
    return WriteFile(PortHandle.get(), request.data(), static_cast<DWORD>(request.size()),
                     &written, &transfer) != FALSE;
  }

  Received Receive(std::span<std::uint8_t> buffer) override {
    OVERLAPPED transfer{};
    DWORD read = 0;
    const bool ok = ReadFile(PortHandle.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                             &read, &transfer) != FALSE;
    return {ok, read};
  }

  void Close() override { PortHandle.reset(); }

 private:
  UniqueHandle PortHandle;
  DCB PortSettings{};
  COMMTIMEOUTS PortTimeouts{kTimeouts.read_interval, kTimeouts.read_total_per_byte,
                            kTimeouts.read_total_constant, kTimeouts.write_total_per_byte,
                            kTimeouts.write_total_constant};
};

}  // namespace

std::unique_ptr<Port> MakeSerialPort() { return std::make_unique<Win32Port>(); }

// The \\.\ form names the same ports as the bare "COM<n>" and is the only
// one that opens COM10 and above, where USB adapters usually land.
std::string DeviceForPort(std::int32_t port_number) {
  return "\\\\.\\COM" + std::to_string(port_number);
}

}  // namespace tolvek::link
