// The console on Windows: console input records for keys, a control handler
// for Ctrl-C and Ctrl-Break, virtual-terminal output for redrawing.
#include <windows.h>

#include <array>
#include <atomic>

#include "tools/ravix-term/console.h"
#include "tools/ravix-term/key_decoder.h"

namespace ravix_term {
namespace {

// The control handler runs on a thread of its own and can reach nothing
// else; MakeConsole allows one console.
std::atomic<bool> interrupt_event{false};

BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    interrupt_event = true;
    // For Ctrl-C and Ctrl-Break, TRUE keeps the default handler, which would end the process, from
    // running.
    return TRUE;
  }
  return FALSE;
}

class Win32Console final : public Console {
 public:
  Win32Console()
      : input_(GetStdHandle(STD_INPUT_HANDLE)), output_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetConsoleCtrlHandler(OnControl, TRUE);
    DWORD mode = 0;
    // Fails when the output is redirected to a file or pipe; redraw_ then stays false and the
    // destructor has no output mode to restore.
    if (GetConsoleMode(output_, &mode)) {
      saved_output_mode_ = mode;
      redraw_ = SetConsoleMode(output_, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
      output_mode_changed_ = redraw_;
    }
  }

  ~Win32Console() override {
    if (input_mode_changed_) SetConsoleMode(input_, saved_input_mode_);
    if (output_mode_changed_) SetConsoleMode(output_, saved_output_mode_);
    // Removed before the flag is cleared: the other way round, a Ctrl-C between the two steps
    // would leave the flag set for the next console.
    SetConsoleCtrlHandler(OnControl, FALSE);
    interrupt_event = false;
  }

  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  void StartKeyInput() override {
    DWORD mode = 0;
    // A second call must not get past here, or it would save the changed mode as the one to
    // restore. Input that is no console has no mode and is left alone.
    if (input_mode_changed_ || !GetConsoleMode(input_, &mode)) return;
    saved_input_mode_ = mode;
    // Processed input stays on, so Ctrl-C still reaches the control handler.
    const DWORD keys = (mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                       ENABLE_PROCESSED_INPUT;
    input_mode_changed_ = SetConsoleMode(input_, keys) != 0;
  }

  std::string PendingKeys() override {
    DWORD mode = 0;
    // Only a console handle has a console mode, so this call also tells a keyboard from a pipe or
    // file.
    return GetConsoleMode(input_, &mode) ? ConsoleKeys() : PipedKeys();
  }

  bool Interrupted() override { return interrupt_key_ || interrupt_event; }

  bool CanRedraw() override { return redraw_; }

 private:
  std::string ConsoleKeys() {
    std::string keys;
    DWORD waiting = 0;
    // The count is asked first because ReadConsoleInputA waits when the queue is empty.
    while (GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0) {
      INPUT_RECORD record{};
      DWORD read = 0;
      if (!ReadConsoleInputA(input_, &record, 1, &read) || read == 0) break;
      // The queue also holds mouse, focus and key-up records; without the bKeyDown test a key
      // would count on release too.
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      if (key.wVirtualKeyCode == VK_ESCAPE) {
        keys += kEscapeKey;
      } else if (key.uChar.AsciiChar == '\x03') {
        interrupt_key_ = true;
      } else if (key.uChar.AsciiChar != 0) {
        // Cursor, function and modifier keys carry the character 0 and are dropped.
        keys += key.uChar.AsciiChar;
      }
    }
    return keys;
  }

  // Input from a pipe or file, as a test or a script feeds it.
  std::string PipedKeys() {
    std::string keys;
    std::array<char, 64> bytes{};
    while (!input_ended_) {
      DWORD available = 0;
      // Reading an empty pipe would block, so a pipe is peeked first. For a file, available stays
      // 0 and a full buffer is asked for.
      if (GetFileType(input_) == FILE_TYPE_PIPE) {
        if (!PeekNamedPipe(input_, nullptr, 0, nullptr, &available, nullptr)) {
          input_ended_ = true;  // the writer has gone
          break;
        }
        if (available == 0) break;
      }
      DWORD read = 0;
      // With 10 bytes in the pipe 10 are read; with 200, 64 are read and the loop fetches the
      // rest.
      const DWORD wanted = available > 0 && available < bytes.size()
                               ? available
                               : static_cast<DWORD>(bytes.size());
      if (!ReadFile(input_, bytes.data(), wanted, &read, nullptr) || read == 0) {
        input_ended_ = true;
        break;
      }
      KeyDecoder::Keys decoded = decoder_.Feed({bytes.data(), read});
      keys += decoded.keys;
      if (decoded.interrupt) interrupt_key_ = true;
    }
    return keys;
  }

  HANDLE input_;
  HANDLE output_;
  DWORD saved_input_mode_ = 0;
  DWORD saved_output_mode_ = 0;
  // Also marks that key input has started.
  bool input_mode_changed_ = false;
  bool output_mode_changed_ = false;
  bool redraw_ = false;
  // Latched, so later calls return no keys without touching the handle again.
  bool input_ended_ = false;
  bool interrupt_key_ = false;
  KeyDecoder decoder_;
};

}  // namespace

std::unique_ptr<Console> MakeConsole() { return std::make_unique<Win32Console>(); }

}  // namespace ravix_term
