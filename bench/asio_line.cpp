/*
 * Sends a two-byte request over a Boost.Asio serial port and waits a bounded time for one reply
 * byte. The port, the timer and the io_context live together in Parts, which the constructor
 * creates and sets up and Exchange uses again on each call. Exchange first queues the read and the
 * timer, then lets run() drive both handlers on the calling thread; whichever finishes first
 * cancels the other.
 */
#include "bench/asio_line.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/version.hpp>

#include <array>
#include <chrono>

namespace tolvek::bench {

namespace asio = boost::asio;

namespace {

constexpr std::array<std::uint8_t, 2> kAnalogRequest{0x28, 0x01};
constexpr auto kOneByteReadTimeout = std::chrono::milliseconds(34);

}  // namespace

struct AsioLine::Parts {
  explicit Parts(const std::string& device) : port(io, device), timer(io) {}

  // Stays first: the port and the timer are built from it and must be destroyed before it.
  asio::io_context io;
  asio::serial_port port;
  asio::steady_timer timer;
};

AsioLine::AsioLine(const std::string& device) : parts_(std::make_unique<Parts>(device)) {
  asio::serial_port& port = parts_->port;
  port.set_option(asio::serial_port::baud_rate(9600));
  port.set_option(asio::serial_port::character_size(8));
  port.set_option(asio::serial_port::parity(asio::serial_port::parity::none));
  port.set_option(asio::serial_port::stop_bits(asio::serial_port::stop_bits::one));
  port.set_option(asio::serial_port::flow_control(asio::serial_port::flow_control::none));
}

AsioLine::~AsioLine() = default;

std::size_t AsioLine::Exchange(std::uint8_t& reply) {
  Parts& parts = *parts_;
  asio::write(parts.port, asio::buffer(kAnalogRequest));
  std::size_t received = 0;
  parts.port.async_read_some(asio::buffer(&reply, 1), [&](const boost::system::error_code& error, std::size_t n) {
    if (!error) received = n;
    // No handler runs before run(), so this finds the wait already started and ends it, instead of
    // leaving run() to sit out the full 34 ms.
    parts.timer.cancel();
  });
  parts.timer.expires_after(kOneByteReadTimeout);
  parts.timer.async_wait([&](const boost::system::error_code& error) {
    if (!error) parts.port.cancel();
  });
  // The previous run() ended for lack of work and left the context stopped; without this, the next
  // run() would return at once.
  parts.io.restart();
  parts.io.run();
  return received;
}

std::string AsioLine::Version() {
  return "Boost " + std::to_string(BOOST_VERSION / 100000) + "." + std::to_string(BOOST_VERSION / 100 % 1000) +
         "." + std::to_string(BOOST_VERSION % 100);
}

}  // namespace tolvek::bench
