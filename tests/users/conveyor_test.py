"""The conveyor example against the simulated box: parts pass the light
barrier on input 1 and are counted; the belt stops after the wanted number,
or on the stop button (input 8).

Run beside a box: tests/with-simbox -- python3 conveyor_test.py CONVEYOR

Each change of an input waits until the wire shows that the example has read
it, so the test does not depend on how fast the machine is.
"""
import subprocess
import sys
import time
import unittest

from simbox_control import SimBox

CONVEYOR = None  # set from the command line
BELT_RUNS = "> 0c 01"    # motor A left
BELT_STOPS = "> 0e 01"   # motor A stop
ALL_OFF = ["> 14 00", "> 0a 00"]


class ConveyorTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.box = SimBox()

    def setUp(self):
        self.box.command("reset")

    def start(self, parts):
        return subprocess.Popen([CONVEYOR, "--device", self.box.device, "--parts", str(parts)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def read_after(self, mark, input_number, reply):
        """Waits until input `input_number` has been read as `reply` after wire
        position `mark`; returns the new end of the wire."""
        query = f"> 5b {input_number:02x}"
        deadline = time.monotonic() + 30  # only so that a dead example fails the test
        while time.monotonic() < deadline:
            wire = self.box.wire()
            for i in range(mark, len(wire) - 1):
                if wire[i] == query and wire[i + 1] == reply:
                    return len(wire)
        self.fail(f"input {input_number} never read as {reply}")

    def pass_part(self, mark):
        self.box.command("set input 1 1")
        mark = self.read_after(mark, 1, "< 01")
        self.box.command("set input 1 0")
        return self.read_after(mark, 1, "< 00")

    def test_counts_parts_until_the_wanted_number_then_stops_the_belt(self):
        conveyor = self.start(parts=3)
        mark = len(self.box.wait_for_wire([BELT_RUNS]))
        for _ in range(3):
            mark = self.pass_part(mark)
        out, err = conveyor.communicate(timeout=30)
        self.assertEqual(conveyor.returncode, 0, err)
        self.assertEqual(out.splitlines(), ["part 1", "part 2", "part 3", "3 parts counted"])
        outputs = [e for e in self.box.wire() if e[:4] in ("> 0c", "> 0e", "> 14", "> 0a")]
        # After opening's all-off: the belt, the count on the lamps, the belt
        # stopped, all off at closing.
        self.assertEqual(outputs[2:], [BELT_RUNS, "> 14 01", "> 14 02", "> 14 03", BELT_STOPS]
                         + ALL_OFF)

    def test_the_stop_button_stops_the_belt_early(self):
        conveyor = self.start(parts=5)
        mark = len(self.box.wait_for_wire([BELT_RUNS]))
        self.pass_part(mark)
        self.box.command("set input 8 1")
        out, err = conveyor.communicate(timeout=30)
        self.assertEqual(conveyor.returncode, 0, err)
        self.assertEqual(out.splitlines()[-1], "1 part counted")
        self.assertEqual(self.box.wire()[-3:], [BELT_STOPS] + ALL_OFF)

    def test_a_part_still_in_the_beam_is_counted_once(self):
        conveyor = self.start(parts=2)
        mark = len(self.box.wait_for_wire([BELT_RUNS]))
        self.box.command("set input 1 1")
        mark = self.read_after(mark, 1, "< 01")
        # Many more reads of the blocked beam: still one part.
        for _ in range(3):
            mark = self.read_after(mark, 1, "< 01")
        self.box.command("set input 8 1")
        out, _ = conveyor.communicate(timeout=30)
        self.assertEqual(out.splitlines(), ["part 1", "1 part counted"])


if __name__ == "__main__":
    CONVEYOR = sys.argv.pop(1)
    unittest.main(verbosity=2)
