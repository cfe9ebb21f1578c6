// A conveyor belt: motor A carries parts past a light barrier on input 1.
// Each part breaks the beam once; the count shows on the lamps in binary.
// The belt stops after the wanted number of parts, when the stop button on
// input 8 is pressed, or on the emergency stop (Escape, NotHalt).
//
//   conveyor [--port N | --device PATH] [--parts N]
#include <controller/controller.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

using namespace tolvek;

constexpr std::int32_t kBelt = rvxMA;
constexpr std::int32_t kLightBarrier = rvxS0;  // input 1: set while a part blocks the beam
constexpr std::int32_t kStopButton = rvxS7;    // input 8
constexpr std::int32_t kPollMs = 10;

// Waits until the light barrier reads `blocked`. WaitForInput would watch the
// beam alone; polling with Finish also notices the stop button. False when
// the belt must stop instead.
bool WaitForBeam(TolvekRavix& ravix, bool blocked) {
  while (!ravix.Finish(kStopButton)) {
    if ((ravix.GetInput(kLightBarrier) == kTrue) == blocked) return true;
    ravix.Pause(kPollMs);  // keeps the stop check and the message pump going
  }
  return false;
}

int CountParts(TolvekRavix& ravix, int wanted) {
  int parts = 0;
  ravix.SetMotor(kBelt, rvxLeft);
  while (parts < wanted && WaitForBeam(ravix, true)) {
    ++parts;
    ravix.SetLamps(parts & 0xFF);
    std::cout << "part " << parts << "\n" << std::flush;
    if (!WaitForBeam(ravix, false)) break;
  }
  ravix.SetMotor(kBelt, rvxOff);
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  std::string device;
  std::int32_t port = COM1;
  int wanted = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--device") {
      device = argv[i + 1];
    } else if (option == "--port") {
      port = std::atoi(argv[i + 1]);
    } else if (option == "--parts") {
      wanted = std::atoi(argv[i + 1]);
    }
  }
  try {
    TolvekRavix ravix;
    if (device.empty()) {
      ravix.OpenInterface(port);
    } else {
      ravix.OpenInterface(device);
    }
    const int parts = CountParts(ravix, wanted);
    std::cout << parts << (parts == 1 ? " part" : " parts") << " counted\n";
    ravix.CloseInterface();
  } catch (const Error& error) {
    std::cerr << "conveyor: error " << error.number() << " \"" << error.description()
              << "\" from " << error.source() << "\n";
    return 1;
  }
  return 0;
}
