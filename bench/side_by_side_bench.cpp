// Subjects that are judged against one another run in one loop, call by
// call in turn, the order rotating every round: whatever drifts on a shared
// machine while the suite runs (clock speed, other load, the scheduler)
// then falls on all of them alike. Run one after the other, their
// differences were within that drift.
//   <group>/exchanges in turn: the floor, the library, Boost.Asio, pyserial
//   pty/writes in turn: a bare write against the library's calls without a reply
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/asio_line.h"
#include "bench/box.h"
#include "bench/pyserial_line.h"
#include "bench/raw_line.h"
#include "bench/samples.h"
#include "bench/suites.h"

namespace tolvek::bench {
namespace {

constexpr std::array<std::uint8_t, 2> kAnalogRequest{0x28, 0x01};
constexpr std::array<std::uint8_t, 2> kLampRequest{0x14, 0x04};

// Rounds before the counted ones: first calls fault in pages and warm caches.
constexpr int kWarmUpRounds = 20;
constexpr benchmark::IterationCount kExchangeRounds = 2000;
constexpr benchmark::IterationCount kWriteRounds = kQueuedWrites / 3;

// One call of a subject; its time.
using Call = std::function<Clock::duration()>;

struct Subject {
  std::string name;  // the table finds it as "<group><name>"
  Call call;
};

template <typename Body>
Call Timed(Body body) {
  return [body = std::move(body)]() mutable {
    const auto start = Clock::now();
    body();
    return Clock::now() - start;
  };
}

void Expect(bool answered, const char* who) {
  if (!answered) throw std::runtime_error(std::string(who) + ": the box did not answer");
}

// How much longer `a` took than `b` in the same round: the median of the
// rounds' differences, and the 95 % interval of that median from the sign
// test's order statistics (n/2 ± 0.98 √n), which needs no assumption about
// how the times spread. "No slower" holds unless the whole interval lies
// above zero.
struct Difference {
  double median = 0;
  double low = 0;
  double high = 0;
};

Difference PairedDifference(const Samples& a, const Samples& b) {
  const auto& first = a.Microseconds();
  const auto& second = b.Microseconds();
  std::vector<double> differences;
  for (std::size_t i = 0; i < std::min(first.size(), second.size()); ++i) {
    differences.push_back(first[i] - second[i]);
  }
  if (differences.empty()) return {};
  std::sort(differences.begin(), differences.end());
  const double n = static_cast<double>(differences.size());
  const double spread = 0.98 * std::sqrt(n);
  const auto at = [&](double rank) {
    const double clamped = std::clamp(rank, 0.0, n - 1);
    return differences[static_cast<std::size_t>(clamped)];
  };
  return {at(n / 2), at(std::floor(n / 2 - spread)), at(std::ceil(n / 2 + spread))};
}

// Each round calls every subject once; the counters "<name> median_us" and
// "<name> worst_us" carry each one's figures, the manual time the rounds'.
// For each pair in `compared` (indices: the one judged, the one it is
// judged against) "<judged> - <other> median_us", "... low_us", "... high_us".
void RunInTurn(benchmark::State& state, std::vector<Subject>& subjects,
               const std::vector<std::pair<std::size_t, std::size_t>>& compared = {}) {
  const std::size_t count = subjects.size();
  std::vector<Samples> samples;
  for (std::size_t i = 0; i < count; ++i) samples.emplace_back(static_cast<std::size_t>(state.max_iterations));
  for (int round = 0; round < kWarmUpRounds; ++round) {
    for (Subject& subject : subjects) subject.call();
  }
  std::size_t round = 0;
  for (auto _ : state) {
    Clock::duration total{};
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t which = (round + i) % count;
      const Clock::duration elapsed = subjects[which].call();
      samples[which].Add(elapsed);
      total += elapsed;
    }
    ++round;
    state.SetIterationTime(std::chrono::duration<double>(total).count());
  }
  for (const auto& [judged, other] : compared) {
    const Difference difference = PairedDifference(samples[judged], samples[other]);
    const std::string name = subjects[judged].name + " - " + subjects[other].name;
    state.counters[name + " median_us"] = difference.median;
    state.counters[name + " low_us"] = difference.low;
    state.counters[name + " high_us"] = difference.high;
  }
  for (std::size_t i = 0; i < count; ++i) {
    state.counters[subjects[i].name + " median_us"] = samples[i].Median();
    state.counters[subjects[i].name + " worst_us"] = samples[i].Worst();
  }
}

void ExchangesInTurn(benchmark::State& state, long baud) {
  const BoxMode paced = PacedAt(baud);
  try {
    const std::string device = Box().Device();
    RawLine floor(device);
    AsioLine asio(device);
    PyserialLine pyserial(device);
    // Last: the library takes the port for itself, refusing later opens.
    const auto ravix = OpenController(state);
    if (!ravix) return;
    state.SetLabel(AsioLine::Version() + "; " + pyserial.Versions());
    std::uint8_t reply = 0;
    std::vector<Subject> subjects{
        {"floor exchange", Timed([&] { Expect(floor.Exchange(kAnalogRequest, reply) == 1, "floor"); })},
        {"Tolvek GetAnalog(1)", Timed([&] { benchmark::DoNotOptimize(ravix->GetAnalog(1)); })},
        {"Tolvek GetInput(3)", Timed([&] { benchmark::DoNotOptimize(ravix->GetInput(3)); })},
        {"Boost.Asio exchange", Timed([&] { Expect(asio.Exchange(reply) == 1, "Boost.Asio"); })},
        {"pyserial exchange", [&] { return pyserial.Exchange(); }},
    };
    constexpr std::size_t kLibrary = 1, kAsio = 3, kPyserial = 4;
    RunInTurn(state, subjects, {{kLibrary, kAsio}, {kLibrary, kPyserial}});
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void WritesInTurn(benchmark::State& state) {
  try {
    RawLine floor(Box().Device());
    const auto ravix = OpenController(state);
    if (!ravix) return;
    std::vector<Subject> subjects{
        {"floor write", Timed([&] { floor.Write(kLampRequest); })},
        {"Tolvek SetLamp(3,1)", Timed([&] { ravix->SetLamp(3, 1); })},
        {"Tolvek SetMotors(5)", Timed([&] { ravix->SetMotors(5); })},
    };
    RunInTurn(state, subjects);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
  // Lets the box take the queued bytes before the next benchmark runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace

void RegisterSideBySideBenchmarks() {
  for (const long baud : {kBareLine, kWireBaud}) {
    benchmark::RegisterBenchmark((Group(baud) + "exchanges in turn").c_str(), ExchangesInTurn, baud)
        ->UseManualTime()
        ->Iterations(baud == kBareLine ? kExchangeRounds : kPacedCalls);
  }
  benchmark::RegisterBenchmark("pty/writes in turn", WritesInTurn)->UseManualTime()->Iterations(kWriteRounds);
}

}  // namespace tolvek::bench
