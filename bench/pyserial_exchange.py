"""The exchange through pyserial, as its users write it: one write of the
request, one read of the reply bounded by the port's time-out.

Usage: pyserial_exchange.py DEVICE
Prints "pyserial <version>, Python <version>", then serves the suite: for
each line it reads, one exchange, answered by its time in microseconds
(measured around write and read alone) or "none" when no reply came.
The suite drives it call by call, in turn with the other subjects.
"""
import platform
import sys
import time

import serial

ANALOG_REQUEST = bytes([0x28, 0x01])


def main():
    device = sys.argv[1]
    with serial.Serial(device, 9600, timeout=0.034) as port:
        print(f"pyserial {serial.__version__}, Python {platform.python_version()}", flush=True)
        for _ in sys.stdin:
            start = time.perf_counter_ns()
            port.write(ANALOG_REQUEST)
            reply = port.read(1)
            elapsed = time.perf_counter_ns() - start
            print(f"{elapsed / 1000:.3f}" if len(reply) == 1 else "none", flush=True)


if __name__ == "__main__":
    main()
