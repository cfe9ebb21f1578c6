"""ravix-term against the simulated box: what it sends, prints and exits with.

Run beside a box: tests/with-simbox -- python3 ravix_term_test.py RAVIX_TERM
"""
import os
import pty
import signal
import subprocess
import sys
import termios
import threading
import time
import unittest

from simbox_control import SimBox

RAVIX_TERM = None  # set from the command line
ALL_OFF = ["> 14 00", "> 0a 00"]
OPENING = ["> 5a", "< 00", "> 2d"] + ALL_OFF


class RavixTermTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.box = SimBox()

    def setUp(self):
        self.box.command("reset")

    def run_tool(self, *args, stdin=subprocess.DEVNULL, timeout=20):
        return subprocess.run([RAVIX_TERM, "--device", self.box.device, *args], stdin=stdin,
                              capture_output=True, text=True, timeout=timeout)

    def assertEndsAllOff(self, wire):
        self.assertEqual(wire[-2:], ALL_OFF, wire)
        state = self.box.state()
        self.assertEqual((state["lamps"], state["motors"]), ("0", "0"), state)

    def test_probe_opens_and_closes_with_everything_off(self):
        result = self.run_tool("probe")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("answers on " + self.box.device, result.stdout)
        self.assertEqual(self.box.wire(), OPENING + ALL_OFF)

    def test_outputs_reach_the_wire_in_order(self):
        cases = [
            (["lamp", "3", "on"], ["> 14 04"]),
            (["lamp", "3", "on", "lamp", "1", "on", "lamp", "3", "off"],
             ["> 14 04", "> 14 05", "> 14 01"]),
            (["lamps", "0x81"], ["> 14 81"]),
            (["motor", "2", "right"], ["> 0d 02"]),
            (["motor", "4", "stop"], ["> 0e 04"]),
            (["motors", "9"], ["> 0a 09"]),
            (["reset"], ["> 02 ff"]),
        ]
        for args, sent in cases:
            with self.subTest(args=args):
                self.box.command("clear")
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(self.box.wire(), OPENING + sent + ALL_OFF)

    def test_queries_print_what_the_box_answers(self):
        self.box.command("set input 3 1")
        self.box.command("set inputs 5")
        self.box.command("set analog 2 200")
        result = self.run_tool("input", "3", "input", "4", "inputs", "analog", "2", "analog", "1")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.split(), ["1", "0", "5", "200", "0"])

    def test_error_exit_codes(self):
        cases = [
            # (arguments, simbox mode, exit code, words in the message, wire after opening)
            (["lamp", "9", "on"], None, 6, "lamps are numbered 1 to 8", []),
            (["lamps", "300"], None, 6, "0..255", []),
            (["analog", "1"], "silent-after-probe", 4, "unanswered", ["> 28 01"]),
            (["probe"], "silent", 4, "no Ravix box answers", None),
        ]
        for args, mode, code, words, sent in cases:
            with self.subTest(args=args, mode=mode):
                self.box.command("reset")
                if mode:
                    self.box.command("mode " + mode)
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(words, result.stderr)
                if sent is not None:
                    self.assertEqual(self.box.wire()[: len(OPENING) + len(sent)], OPENING + sent)
                    self.assertEndsAllOff(self.box.wire())

    def test_a_port_that_is_missing_or_held_is_a_com_problem(self):
        missing = subprocess.run([RAVIX_TERM, "--device", "/nonexistent/ravix", "probe"],
                                 capture_output=True, text=True, timeout=20)
        self.assertEqual(missing.returncode, 3)
        self.assertIn('"COM Problem"', missing.stderr)
        holder = subprocess.Popen([RAVIX_TERM, "--device", self.box.device, "pause", "3000"],
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            self.box.wait_for_wire(OPENING)
            held = self.run_tool("probe")
            self.assertEqual(held.returncode, 3)
            self.assertIn("another program holds it", held.stderr)
        finally:
            holder.send_signal(signal.SIGINT)
            holder.wait(timeout=20)

    def test_usage_errors_send_nothing(self):
        for args in (["lamp", "x", "on"], ["lamp", "1", "bright"], ["dance"], [], ["--port"]):
            with self.subTest(args=args):
                self.box.command("clear")
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(self.box.wire(), [])

    def test_help_documents_exit_codes_and_examples(self):
        result = subprocess.run([RAVIX_TERM, "--help"], capture_output=True, text=True, timeout=20)
        self.assertEqual(result.returncode, 0)
        for words in ("Exit codes:", '"COM Problem"', "Examples:", "watch"):
            self.assertIn(words, result.stdout)

    def test_watch_ends_on_an_escape_byte_with_everything_off(self):
        self.box.command("set input 2 1")
        self.box.command("set analog 1 128")
        watch = subprocess.Popen([RAVIX_TERM, "--device", self.box.device, "watch"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        # Lamp 1 on and motor A left from the keyboard, seen by the box...
        watch.stdin.write(b"1a")
        watch.stdin.flush()
        self.box.wait_for_wire(["> 14 01", "> 0c 01"])
        # ...then Escape switches them off and ends the view.
        watch.stdin.write(b"\x1b")
        watch.stdin.flush()
        out, err = watch.communicate(timeout=20)
        self.assertEqual(watch.returncode, 0, err)
        self.assertIn(b"[################", out)  # analog 1 at half scale
        self.assertIn(b". # . . . . . .    input byte 0x02", out)
        self.assertIn(b"All lamps and motors off.", out)
        self.assertEndsAllOff(self.box.wire())

    def test_ctrl_c_ends_watch_and_pause_with_everything_off(self):
        for args, code in ((["lamp", "5", "on", "watch"], 0), (["lamp", "5", "on", "pause", "20000"], 130)):
            with self.subTest(args=args):
                self.box.command("reset")
                tool = subprocess.Popen([RAVIX_TERM, "--device", self.box.device, *args],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
                self.box.wait_for_wire(["> 14 10"])
                tool.send_signal(signal.SIGINT)
                _, err = tool.communicate(timeout=20)
                self.assertEqual(tool.returncode, code, err)
                self.assertEndsAllOff(self.box.wire())

    def test_watch_on_a_terminal_reads_raw_keys_and_restores_the_terminal(self):
        master, slave = pty.openpty()
        before = termios.tcgetattr(slave)
        screen = bytearray()
        # The screen is read all along, or the frames would fill the pty.
        reader = threading.Thread(target=self.read_screen, args=(master, screen), daemon=True)
        reader.start()
        watch = subprocess.Popen([RAVIX_TERM, "--device", self.box.device, "watch"],
                                 stdin=slave, stdout=slave, stderr=slave)
        try:
            self.box.wait_for_wire(OPENING)
            # No Enter: in raw mode each key counts at once. A cursor key's
            # sequence (ESC [ A) must not pass for Escape.
            os.write(master, b"3\x1b[A")
            self.box.wait_for_wire(["> 14 04"])
            time.sleep(0.5)
            self.assertIsNone(watch.poll(), "a cursor key ended the view")
            os.write(master, b"\x1b")
            watch.wait(timeout=20)
            self.assertEqual(watch.returncode, 0)
            self.assertEqual(termios.tcgetattr(slave), before)
        finally:
            if watch.poll() is None:
                watch.kill()
            os.close(slave)
            reader.join(timeout=5)
            os.close(master)
        self.assertIn(b"\x1b[H\x1b[J", screen)  # redrawn in place
        self.assertIn(b"All lamps and motors off.", screen)
        self.assertEndsAllOff(self.box.wire())

    @staticmethod
    def read_screen(master, screen):
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                return  # the last holder of the slave has gone
            if not chunk:
                return
            screen += chunk


if __name__ == "__main__":
    RAVIX_TERM = sys.argv.pop(1)
    unittest.main(verbosity=2)
