"""The exchange through pyserial, as its users write it: one write of the
request, one read of the reply bounded by the port's time-out.

Usage: pyserial_exchange.py DEVICE CALLS
Prints "pyserial <version>, Python <version>", then one line per call: its
time in microseconds, measured around write and read alone.
"""
import platform
import sys
import time

import serial

ANALOG_REQUEST = bytes([0x28, 0x01])
WARM_UP_CALLS = 50


def main():
    device, calls = sys.argv[1], int(sys.argv[2])
    print(f"pyserial {serial.__version__}, Python {platform.python_version()}")
    with serial.Serial(device, 9600, timeout=0.034) as port:
        samples = []
        for call in range(WARM_UP_CALLS + calls):
            start = time.perf_counter_ns()
            port.write(ANALOG_REQUEST)
            reply = port.read(1)
            elapsed = time.perf_counter_ns() - start
            if len(reply) != 1:
                sys.exit("the box did not answer")
            if call >= WARM_UP_CALLS:
                samples.append(elapsed)
    print("\n".join(f"{ns / 1000:.3f}" for ns in samples))


if __name__ == "__main__":
    main()
