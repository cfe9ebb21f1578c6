#include "tools/simbox/sim_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>

namespace tolvek::simbox {

namespace {

using Verb = ControlCommand::Verb;

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t result = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return;  // the client went away; its read side notices
    sent += static_cast<std::size_t>(result);
  }
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%s%02x", text.empty() ? "" : " ", byte);
    text += pair;
  }
  return text;
}

}  // namespace

SimLoop::SimLoop(Options options, UniqueFd signals)
    : options_(std::move(options)),
      box_(options_.start),
      pty_(Pty::Open(options_.link)),
      signals_(std::move(signals)),
      start_(Clock::now()) {
  SetBaud(options_.baud);
  box_.SetFault(options_.fault);
  if (!options_.log.empty()) {
    log_.reset(std::fopen(options_.log.c_str(), "a"));
    if (!log_) Fail(options_.log.c_str());
  }
  OpenControlChannel();
  for (const TimelineEntry& entry : options_.timeline) {
    Schedule(start_ + entry.at, [this, command = entry.command] { RunLater(command); });
  }
  if (box_.HangUpDue()) HangUp();
}

SimLoop::~SimLoop() {
  // Leave no link behind that points at a pty which is about to vanish.
  if (options_.link.empty()) return;
  char target[PATH_MAX];
  const ssize_t length = ::readlink(options_.link.c_str(), target, sizeof target - 1);
  if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == pty_.slave_path()) {
    ::unlink(options_.link.c_str());
  }
}

void SimLoop::OpenControlChannel() {
  listener_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_) Fail("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // any free port; it is printed for the client
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  if (::bind(listener_.get(), generic, size) != 0) Fail("bind");
  if (::listen(listener_.get(), 8) != 0) Fail("listen");
  if (::getsockname(listener_.get(), generic, &size) != 0) Fail("getsockname");
  control_port_ = ntohs(address.sin_port);
}

// ---- Timers ---------------------------------------------------------------

void SimLoop::Schedule(Clock::time_point when, Action action) { timers_.emplace(when, std::move(action)); }

// For actions on the line: dropped when the pty they were meant for is gone.
void SimLoop::ScheduleOnLine(Clock::time_point when, Action action) {
  Schedule(when, [this, generation = line_generation_, action = std::move(action)] {
    if (generation == line_generation_ && !pty_.hung_up()) action();
  });
}

void SimLoop::RunDueTimers() {
  while (!timers_.empty() && timers_.begin()->first <= Clock::now()) {
    auto due = timers_.extract(timers_.begin());
    due.mapped()();
  }
}

std::optional<SimLoop::Clock::time_point> SimLoop::NextWakeUp() const {
  std::optional<Clock::time_point> next;
  const auto consider = [&next](std::optional<Clock::time_point> when) {
    if (when && (!next || *when < next)) next = when;
  };
  if (!timers_.empty()) consider(timers_.begin()->first);
  consider(inbound_.NextDue());
  consider(outbound_.NextDue());
  return next;
}

// Paced bytes are due every 1.04 ms at 9600 baud: a wait rounded to whole
// milliseconds would stretch each of them, so the wait is in nanoseconds
// (and the timer slack set small at start-up). Even so a sleeping process
// wakes some 50 µs late, more on a virtual machine, and a reply byte that
// late counts against the client's exchange: the box sleeps only until
// shortly before a reply byte is due and polls without sleeping for the
// rest. Bytes to the box need no such care: it answers from the time they
// were due, however late it takes them.
void SimLoop::Wait(std::vector<pollfd>& watched) {
  constexpr auto kReplyWakeUpMargin = std::chrono::microseconds(150);
  auto next = NextWakeUp();
  if (const auto reply = outbound_.NextDue()) next = std::min(*next, *reply - kReplyWakeUpMargin);
  timespec timeout{};
  if (next) {
    const auto wait = std::max(Clock::duration::zero(), *next - Clock::now());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timeout.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    timeout.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
  }
  if (::ppoll(watched.data(), watched.size(), next ? &timeout : nullptr, nullptr) < 0) {
    if (errno != EINTR) Fail("ppoll");
    for (pollfd& entry : watched) entry.revents = 0;
  }
}

// ---- The loop -------------------------------------------------------------

void SimLoop::Run() {
  std::vector<pollfd> watched;
  while (!stopping_) {
    RunDueTimers();
    DeliverInbound();
    DeliverOutbound();
    watched.clear();
    watched.push_back({signals_.get(), POLLIN, 0});
    watched.push_back({listener_.get(), POLLIN, 0});
    watched.push_back({pty_.hung_up() ? -1 : pty_.master(), POLLIN, 0});
    for (const auto& client : clients_) watched.push_back({client->fd.get(), POLLIN, 0});

    Wait(watched);
    if (watched[0].revents != 0) stopping_ = true;
    if (watched[1].revents & POLLIN) AcceptClient();
    if (watched[2].revents != 0) ReadLine();
    // Clients accepted just now are not in `watched` yet; their turn is next.
    const std::size_t served = watched.size() - 3;
    std::vector<std::unique_ptr<Client>> staying;
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      const bool ready = i < served && watched[i + 3].revents != 0;
      if (!ready || ServeClient(*clients_[i])) staying.push_back(std::move(clients_[i]));
    }
    clients_ = std::move(staying);
  }
}

// ---- The line to the client -----------------------------------------------

void SimLoop::ReadLine() {
  std::uint8_t chunk[512];
  const ssize_t count = ::read(pty_.master(), chunk, sizeof chunk);
  if (count <= 0) return;  // nothing after all, or EIO while no one has the slave open
  // The pty delivers at once; the box takes each byte only when a line at
  // the set rate would have finished carrying it, and never before the
  // bytes that came earlier.
  const auto now = Clock::now();
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) inbound_.Put(now, chunk[i]);
  DeliverInbound();
}

// A client's write returns once its bytes are in the pty, but the kernel
// hands them to this side a moment later. What the box has seen is told only
// once the line has been quiet for a while, so that a test asking right
// after a write without a reply finds that write in the log.
void SimLoop::SettleLine() {
  constexpr int kQuietMs = 10;
  const auto give_up = Clock::now() + std::chrono::milliseconds(200);
  while (!pty_.hung_up() && Clock::now() < give_up) {
    pollfd master{pty_.master(), POLLIN, 0};
    if (::poll(&master, 1, kQuietMs) <= 0) break;
    ReadLine();
    DeliverOutbound();
    // With no client on the slave the master stays readable for good.
    if ((master.revents & POLLHUP) != 0) break;
  }
}

void SimLoop::DeliverInbound() {
  while (auto due = inbound_.TakeDue(Clock::now())) TakeByte(due->item, due->at);
}

// All bytes due together leave in one write, as an unpaced reply always
// did: a client that reads its one byte and purges the rest must find the
// surplus already there, not trickling in after the purge.
void SimLoop::DeliverOutbound() {
  Bytes ready;
  while (auto due = outbound_.TakeDue(Clock::now())) {
    const Outgoing& out = due->item;
    if (!out.logged.empty()) Log('<', out.logged);
    if (out.byte) ready.push_back(*out.byte);
    if (out.hang_up) {
      WriteToLine(ready);
      ready.clear();
      HangUp();
    }
  }
  if (!ready.empty()) WriteToLine(ready);
}

// `at` is when the byte arrived on the line: the box answers from then,
// however late this process got round to it.
void SimLoop::TakeByte(std::uint8_t byte, Clock::time_point at) {
  auto response = box_.Accept(byte);
  if (!response) return;
  if (!response->request.empty()) Log('>', response->request);
  if (!response->unparsed.empty()) Log('?', response->unparsed);
  Reply(std::move(response->reply), at, response->delay, response->hang_up);
}

void SimLoop::Reply(Bytes bytes, Clock::time_point at, std::chrono::milliseconds delay, bool hang_up) {
  if (bytes.empty() && !hang_up) return;
  if (delay.count() == 0) {
    Transmit(bytes, at, hang_up);
    return;
  }
  ScheduleOnLine(at + delay, [this, bytes = std::move(bytes), at, delay, hang_up] {
    Transmit(bytes, at + delay, hang_up);
  });
}

void SimLoop::Transmit(const Bytes& bytes, Clock::time_point at, bool hang_up) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    outbound_.Put(at, Outgoing{bytes[i], i == 0 ? bytes : Bytes{}, false});
  }
  if (hang_up) outbound_.Put(at, Outgoing{std::nullopt, {}, true}, 0);
  DeliverOutbound();
}

void SimLoop::WriteToLine(std::span<const std::uint8_t> bytes) {
  if (pty_.hung_up()) return;
  const ssize_t written = ::write(pty_.master(), bytes.data(), bytes.size());
  // Only a client that has stopped reading fills the pty's buffer.
  if (written != static_cast<ssize_t>(bytes.size())) std::fprintf(stderr, "tolvek-simbox: reply bytes lost\n");
}

void SimLoop::SetBaud(std::uint32_t baud) {
  inbound_.SetBaud(baud);
  outbound_.SetBaud(baud);
}

// What was still on the line is lost with the pty it was meant for.
void SimLoop::ClearLine() {
  inbound_.Clear();
  outbound_.Clear();
  ++line_generation_;
}

void SimLoop::HangUp() {
  pty_.HangUp();
  ClearLine();
}

void SimLoop::RecreateLine() {
  pty_ = Pty::Open(options_.link);
  ClearLine();
  // The new slave may have another name; say so, for someone at a terminal.
  std::printf("pty %s\n", pty_.slave_path().c_str());
  std::fflush(stdout);
}

// ---- The control channel --------------------------------------------------

void SimLoop::AcceptClient() {
  UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd) return;
  // Tests time the box; a reply held back for coalescing would skew them.
  const int on = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  clients_.push_back(std::make_unique<Client>(Client{std::move(fd), {}}));
}

bool SimLoop::ServeClient(Client& client) {
  char chunk[1024];
  const ssize_t count = ::recv(client.fd.get(), chunk, sizeof chunk, 0);
  if (count < 0 && errno == EINTR) return true;
  if (count <= 0) return false;
  client.pending.append(chunk, static_cast<std::size_t>(count));
  std::size_t end;
  while ((end = client.pending.find('\n')) != std::string::npos) {
    std::string line = client.pending.substr(0, end);
    client.pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SendAll(client.fd.get(), Answer(line));
  }
  return true;
}

std::string SimLoop::Answer(const std::string& line) {
  const auto parsed = ParseControl(line);
  Result result = parsed.command ? Execute(*parsed.command) : Result{{}, parsed.error};
  std::string text;
  for (const std::string& data : result.lines) text += data + "\n";
  text += result.error.empty() ? "ok\n" : "error " + result.error + "\n";
  return text;
}

void SimLoop::RunLater(const std::string& line) {
  const auto parsed = ParseControl(line);
  const Result result = parsed.command ? Execute(*parsed.command) : Result{{}, parsed.error};
  if (!result.error.empty()) std::fprintf(stderr, "tolvek-simbox: %s: %s\n", line.c_str(), result.error.c_str());
}

SimLoop::Result SimLoop::Execute(const ControlCommand& command) {
  try {
    switch (command.verb) {
      case Verb::kAt:
        Schedule(Clock::now() + command.delay, [this, then = command.then] { RunLater(then); });
        return {};
      case Verb::kBaud:
        SetBaud(command.baud);
        return {};
      case Verb::kState: SettleLine(); return {{Describe(box_.state())}, {}};
      case Verb::kWire: SettleLine(); return {wire_, {}};
      case Verb::kClear: wire_.clear(); return {};
      case Verb::kReset:
        box_.Reset();
        SetBaud(0);
        timers_.clear();
        wire_.clear();
        if (pty_.hung_up()) RecreateLine();
        else ClearLine();
        return {};
      case Verb::kBack:
        if (pty_.hung_up()) RecreateLine();
        box_.SetFault(box_.fault());  // a hang-up mode counts its N afresh
        return {};
      default:
        ApplyToBox(box_, command);
        if (!pty_.hung_up() && box_.HangUpDue()) HangUp();
        return {};
    }
  } catch (const std::system_error& error) {
    return {{}, error.what()};
  }
}

void SimLoop::Log(char direction, std::span<const std::uint8_t> bytes) {
  const std::chrono::duration<double, std::milli> since = Clock::now() - start_;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f", since.count());
  std::string line = std::string(stamp) + " " + direction + " " + Hex(bytes);
  if (log_) {
    std::fprintf(log_.get(), "%s\n", line.c_str());
    std::fflush(log_.get());
  }
  wire_.push_back(std::move(line));
}

}  // namespace tolvek::simbox
