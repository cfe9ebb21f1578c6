"""The simulated box's control channel, for tests written in Python."""
import os
import socket
import time


class SimBox:
    """The simulated box's control channel (TOLVEK_SIM_CONTROL)."""

    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.1", int(os.environ["TOLVEK_SIM_CONTROL"])))
        self.lines = self.sock.makefile("r")
        self.device = os.environ["TOLVEK_SIM_DEVICE"]

    def command(self, line):
        self.sock.sendall((line + "\n").encode())
        data = []
        for answer in self.lines:
            answer = answer.rstrip("\n")
            if answer == "ok":
                return data
            if answer.startswith("error"):
                raise RuntimeError(f"{line}: {answer}")
            data.append(answer)
        raise RuntimeError(f"{line}: control channel closed")

    def wire(self):
        """Events without their times: "> 14 04", "< 01"."""
        return [event.split(" ", 1)[1] for event in self.command("wire")]

    def state(self):
        (line,) = self.command("state")
        return dict(field.split("=") for field in line.split())

    def wait_for_wire(self, events, seconds=30):
        """The wire once it holds every one of `events`; fails after `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            wire = self.wire()
            if all(event in wire for event in events):
                return wire
            if time.monotonic() > deadline:
                raise AssertionError(f"wire never showed {events}: {wire}")
            time.sleep(0.02)
