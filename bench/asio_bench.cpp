// The same exchange through Boost.Asio's serial_port, written the way its
// users write it: a synchronous write, then an asynchronous read raced
// against a timer that bounds it.
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/version.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "bench/box.h"
#include "bench/samples.h"
#include "bench/suites.h"

namespace tolvek::bench {
namespace {

namespace asio = boost::asio;

// Times a two-byte request and its one-byte reply over Boost.Asio, once on the bare line and once
// at wire speed. AsioExchange opens one AsioLine per run and times its Exchange repeatedly; a port
// that cannot be opened or configured skips the benchmark with the error text.
constexpr std::array<std::uint8_t, 2> kAnalogRequest{0x28, 0x01};
constexpr auto kOneByteReadTimeout = std::chrono::milliseconds(34);

class AsioLine {
 public:
  explicit AsioLine(const std::string& device) : port_(io_, device), timer_(io_) {
    port_.set_option(asio::serial_port::baud_rate(9600));
    port_.set_option(asio::serial_port::character_size(8));
    port_.set_option(asio::serial_port::parity(asio::serial_port::parity::none));
    port_.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one));
    port_.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none));
  }

  /// The number of reply bytes read before the timer ran out (0 or 1).
  std::size_t Exchange(std::uint8_t& reply) {
    asio::write(port_, asio::buffer(kAnalogRequest));
    std::size_t received = 0;
    port_.async_read_some(asio::buffer(&reply, 1), [&](const boost::system::error_code& error, std::size_t n) {
      if (!error) received = n;
      // Ends the wait early with an error, so its handler leaves the port alone. Without this,
      // run() would last the full 34 ms even after a prompt reply.
      timer_.cancel();
    });
    timer_.expires_after(kOneByteReadTimeout);
    timer_.async_wait([&](const boost::system::error_code& error) {
      if (!error) port_.cancel();
    });
    // The previous run() left the context stopped when its work ran out; without a restart the
    // next run() would return at once.
    io_.restart();
    // Returns only after both handlers have run, so their references to reply and received stay
    // valid.
    io_.run();
    return received;
  }

 private:
  // Declared first: the port and the timer are built on it and must be destroyed before it.
  asio::io_context io_;
  asio::serial_port port_;
  asio::steady_timer timer_;
};

std::string BoostVersion() {
  // For example, 108300 gives 1, then 1083 % 1000 = 83, then 0: "Boost 1.83.0".
  return "Boost " + std::to_string(BOOST_VERSION / 100000) + "." + std::to_string(BOOST_VERSION / 100 % 1000) +
         "." + std::to_string(BOOST_VERSION % 100);
}

void AsioExchange(benchmark::State& state, long baud) {
  const BoxMode paced = PacedAt(baud);
  state.SetLabel(BoostVersion());
  try {
    AsioLine line(Box().Device());
    std::uint8_t reply = 0;
    TimeEachCall(state, [&] {
      if (line.Exchange(reply) != 1) throw std::runtime_error("the box did not answer");
    });
  } catch (const boost::system::system_error& error) {
    state.SkipWithError(error.what());
  }
}

}  // namespace

void RegisterAsioBenchmarks() {
  for (const long baud : {kBareLine, kWireBaud}) {
    auto* registered =
        benchmark::RegisterBenchmark((Group(baud) + "Boost.Asio exchange").c_str(), AsioExchange, baud);
    registered->UseManualTime();
    if (baud != kBareLine) registered->Iterations(kPacedCalls);
  }
}

}  // namespace tolvek::bench
