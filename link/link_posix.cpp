// Placeholder until the platform port lands.
#include "link/box_link.h"
namespace tolvek::link {
namespace {
class NoPort final : public Port {
 public:
  bool Open(const std::string&) override { return false; }
  void SetUp() override {}
  bool Send(std::span<const std::uint8_t>) override { return false; }
  Received Receive(std::span<std::uint8_t>) override { return {}; }
  void Close() override {}
};
}  // namespace
std::unique_ptr<Port> MakeSerialPort() { return std::make_unique<NoPort>(); }
std::string DeviceForPort(std::int32_t port_number) { return "COM" + std::to_string(port_number); }
}  // namespace tolvek::link
