// The exchange and LampOuts under Wine, from C++: once on the controller
// class linked in (what the Wine serial layer alone costs), once early
// bound through Tolvek.dll's dual interface (what COM adds).
//
// Usage: com_client PORT CALLS
// Prints one line per measure: "<name> <median us> <worst us>".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Tolvek_h.h"
#include "controller/controller.h"

namespace {

class Stopwatch {
 public:
  Stopwatch() { QueryPerformanceFrequency(&frequency_); }

  double Microseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) const {
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1e6 / static_cast<double>(frequency_.QuadPart);
  }

 private:
  LARGE_INTEGER frequency_{};
};

template <typename Call>
void Report(const char* name, int calls, Call&& call) {
  const Stopwatch stopwatch;
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(calls));
  for (int i = 0; i < calls; ++i) {
    LARGE_INTEGER start{};
    LARGE_INTEGER end{};
    QueryPerformanceCounter(&start);
    call();
    QueryPerformanceCounter(&end);
    samples.push_back(stopwatch.Microseconds(start, end));
  }
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  std::printf("%s %.3f %.3f\n", name, *middle, *std::max_element(samples.begin(), samples.end()));
}

// Keeps a result alive so the call is not optimised away.
volatile long sink = 0;

bool LinkedIn(std::int32_t port, int calls) {
  tolvek::TolvekRavix ravix;
  try {
    ravix.OpenInterface(port);
  } catch (const tolvek::Error& error) {
    std::fprintf(stderr, "linked-in OpenInterface: %s\n", error.what());
    return false;
  }
  Report("linked GetAnalog(1)", calls, [&] { sink = ravix.GetAnalog(1); });
  Report("linked LampOuts", calls * 10, [&] { sink = ravix.LampOuts(); });
  return true;
}

bool EarlyBound(std::int32_t port, int calls) {
  _TolvekRavix* ravix = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TolvekRavix, nullptr, CLSCTX_INPROC_SERVER, IID__TolvekRavix,
                              reinterpret_cast<void**>(&ravix)))) {
    std::fputs("Tolvek.TolvekRavix is not registered\n", stderr);
    return false;
  }
  bool opened = SUCCEEDED(ravix->OpenInterface(static_cast<rvxPort>(port)));
  if (opened) {
    long value = 0;
    Report("early GetAnalog(1)", calls, [&] { ravix->GetAnalog(rvxAA, &value); sink = value; });
    Report("early LampOuts", calls * 10, [&] { ravix->get_LampOuts(&value); sink = value; });
    ravix->CloseInterface();
  } else {
    std::fputs("early-bound OpenInterface failed\n", stderr);
  }
  ravix->Release();  // the object's last reference: it closes and goes
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: com_client PORT CALLS\n", stderr);
    return 2;
  }
  const auto port = static_cast<std::int32_t>(std::atoi(argv[1]));
  const int calls = std::atoi(argv[2]);
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const bool ok = LinkedIn(port, calls) && EarlyBound(port, calls);
  CoUninitialize();
  return ok ? 0 : 1;
}
