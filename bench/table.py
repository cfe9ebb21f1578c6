"""Turns the suite's JSON results into one Markdown table, each figure set
against the floor, the wire or the nominal time it is judged by.

Usage: table.py RESULTS.json [--wine WINE.txt] [--title TEXT]
"""
import json
import sys

WIRE_BYTE_US = 10 * 1e6 / 9600  # one byte at 9600 8N1: start, 8 data, stop
POLL_PASS_US = 12_000
FLOOR_RATIO_GOAL = 1.15
WIRE_RATIO_GOAL = 1.05
TIMEOUT_SLACK_US = 2_000
CPU_GOAL_PERCENT = 1.0


IN_TURN = " in turn"


def subjects_of(group, run):
    """A run of subjects in turn as one run per subject, "<group>/<subject>",
    carrying its counters and the version (from the label) that names it."""
    versions = [part.strip() for part in run.get("label", "").split(";") if part.strip()]
    subjects = {}
    for key, value in run.items():
        if not key.endswith(" median_us"):
            continue
        subject = key.removesuffix(" median_us")
        label = next((v for v in versions if subject.split()[0].split(".")[0] == v.split()[0]), "")
        subjects[f"{group}/{subject}"] = {"median_us": value, "worst_us": run.get(subject + " worst_us"),
                                         "low_us": run.get(subject + " low_us"),
                                         "high_us": run.get(subject + " high_us"), "label": label}
    return subjects


def load(path):
    with open(path) as results:
        data = json.load(results)
    runs = {}
    for run in data["benchmarks"]:
        name = run["name"].split("/iterations:")[0].removesuffix("/manual_time")
        runs[name] = run
        group, _, what = name.partition("/")
        if what.endswith(IN_TURN) and not run.get("error_occurred"):
            runs.update(subjects_of(group, run))
    return runs


def duration(us):
    if us is None:
        return "–"
    if us < 1:
        return f"{us * 1000:.0f} ns"
    if us < 1000:
        return f"{us:.1f} µs"
    return f"{us / 1000:.3f} ms"


class Table:
    def __init__(self, runs):
        self.runs = runs
        self.rows = []

    def run(self, name):
        return self.runs.get(name)

    def failed(self, name):
        run = self.run(name)
        if run is None:
            # a subject whose run in turn failed as a whole
            group = name.split("/")[0]
            for whole, candidate in self.runs.items():
                if whole.startswith(group + "/") and whole.endswith(IN_TURN) and candidate.get("error_occurred"):
                    return "failed: " + candidate.get("error_message", "")
            return "not run"
        if run.get("error_occurred"):
            return "failed: " + run.get("error_message", "")
        return None

    def median(self, name):
        run = self.run(name)
        return None if run is None or run.get("error_occurred") else run.get("median_us")

    def worst(self, name):
        run = self.run(name)
        return None if run is None or run.get("error_occurred") else run.get("worst_us")

    def label(self, name):
        run = self.run(name) or {}
        return f" ({run['label']})" if run.get("label") else ""

    def section(self, title):
        self.rows.append((f"**{title}**", "", "", "", "", "", ""))

    def add(self, measure, name, reference_text="", reference_us=None, goal="", met=None):
        problem = self.failed(name)
        if problem:
            self.rows.append((measure, problem, "", reference_text, "", goal, "no"))
            return
        median = self.median(name)
        ratio = f"{median / reference_us:.2f}×" if reference_us and median is not None else ""
        verdict = "" if met is None else ("yes" if met(median, self.worst(name)) else "no")
        self.rows.append((measure + self.label(name), duration(median), duration(self.worst(name)),
                          reference_text, ratio, goal, verdict))

    def markdown(self):
        header = ("Measure", "Median", "Worst", "Against", "Ratio", "Goal", "Met")
        lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


def within(limit_us):
    return lambda median, worst: median is not None and median <= limit_us


def no_slower(table, group, peer):
    """The library against a peer, round by round: the median of the
    differences and its 95 % interval; slower only if all of it is above 0."""
    measure = f"Tolvek GetAnalog(1) − {peer}, paired by round"
    run = table.run(f"{group}/Tolvek GetAnalog(1) - {peer} exchange")
    if run is None:
        table.rows.append((measure, table.failed(f"{group}/{peer} exchange") or "not run", "", "", "", "", "no"))
        return
    median, low, high = run["median_us"], run["low_us"], run["high_us"]
    interval = f"95 %: {low:+.1f} to {high:+.1f} µs"
    table.rows.append((measure, f"{median:+.1f} µs", "", interval, "", "no slower (interval not all above 0)",
                       "yes" if low <= 0 else "no"))


def exchanges(table):
    floor = table.median("pty/floor exchange")
    write_floor = table.median("pty/floor write")
    floor_text = f"floor {duration(floor)}"
    goal = f"≤ {FLOOR_RATIO_GOAL}× floor"
    limit = floor * FLOOR_RATIO_GOAL if floor else 0

    table.section("Exchange on the bare pty, the box answering at once")
    table.add("floor: write 2 bytes, poll, read 1", "pty/floor exchange", "", floor)
    table.add("Tolvek GetAnalog(1)", "pty/Tolvek GetAnalog(1)", floor_text, floor, goal, within(limit))
    table.add("Tolvek GetInput(3)", "pty/Tolvek GetInput(3)", floor_text, floor, goal, within(limit))
    for peer in ("Boost.Asio", "pyserial"):
        name = f"pty/{peer} exchange"
        table.add(f"{peer}: the same exchange", name, floor_text, floor)
        no_slower(table, "pty", peer)
    write_text = f"floor write {duration(write_floor)}"
    write_goal = f"≤ {FLOOR_RATIO_GOAL}× floor write"
    write_limit = write_floor * FLOOR_RATIO_GOAL if write_floor else 0
    table.add("floor: write 2 bytes", "pty/floor write", "", write_floor)
    table.add("Tolvek SetLamp(3,1)", "pty/Tolvek SetLamp(3,1)", write_text, write_floor, write_goal,
              within(write_limit))
    table.add("Tolvek SetMotors(5)", "pty/Tolvek SetMotors(5)", write_text, write_floor, write_goal,
              within(write_limit))
    table.add("Tolvek LampOuts (no exchange)", "pty/Tolvek LampOuts")


def wire(table):
    table.section("At 9600 baud, against the bytes' time on the wire")
    exchange_us = 3 * WIRE_BYTE_US
    cases = [
        ("floor: write 2 bytes, poll, read 1", "9600/floor exchange", exchange_us, False),
        ("Tolvek GetAnalog(1)", "9600/Tolvek GetAnalog(1)", exchange_us, True),
        ("Tolvek GetInput(3)", "9600/Tolvek GetInput(3)", exchange_us, True),
        ("Tolvek SetLamp(3,1) then GetInput(3)", "9600/Tolvek SetLamp(3,1)+GetInput(3)", 5 * WIRE_BYTE_US, True),
        ("Boost.Asio: the same exchange", "9600/Boost.Asio exchange", exchange_us, False),
        ("pyserial: the same exchange", "9600/pyserial exchange", exchange_us, False),
    ]
    floor = table.median("9600/floor exchange")
    for measure, name, wire_us, judged in cases:
        goal = f"≤ {WIRE_RATIO_GOAL}× wire" if judged else ""
        met = within(wire_us * WIRE_RATIO_GOAL) if judged else None
        against = f"wire {duration(wire_us)}"
        median = table.median(name)
        if wire_us == exchange_us and floor and median and name != "9600/floor exchange":
            against += f" (floor {median / floor:.3f}×)"
        table.add(measure, name, against, wire_us, goal, met)


def timing(table):
    table.section("Time-outs and waits")
    for measure, name, nominal_ms in (
        ("silent box: one-byte read", "timing/silent one-byte read", 34),
        ("silent box: the probe's 12-byte read", "timing/silent probe", 78),
        ("one reply byte, then the 16 ms gap", "timing/inter-byte gap", 16),
    ):
        nominal = nominal_ms * 1000
        table.add(measure, name, f"{nominal_ms} ms", nominal, "median within 2 ms",
                  lambda median, worst, nominal=nominal: median is not None
                  and abs(median - nominal) <= TIMEOUT_SLACK_US)
    table.add("Pause(100): time past 100 ms", "timing/Pause(100) overrun", "one pass, 12 ms", POLL_PASS_US,
              "worst ≤ one pass", lambda median, worst: worst is not None and worst <= POLL_PASS_US)
    exchange = table.median("pty/Tolvek GetInput(3)") or 0
    bound = POLL_PASS_US + exchange
    table.add("WaitForInput(3): return after the input switches", "timing/WaitForInput reaction",
              f"12 ms + GetInput {duration(exchange)}", bound, "worst ≤ one pass + one exchange",
              lambda median, worst: worst is not None and worst <= bound)


def waiting(table):
    table.section("Cost while waiting")
    for measure, name in (("Pause: CPU per second waited", "waiting/Pause"),
                          ("WaitForInput: CPU per second waited", "waiting/WaitForInput")):
        problem = table.failed(name)
        if problem:
            table.rows.append((measure, problem, "", "", "", f"< {CPU_GOAL_PERCENT} % of a core", "no"))
            continue
        percent = table.run(name)["cpu_percent"]
        table.rows.append((measure, f"{percent:.2f} % of a core", "", "", "", f"< {CPU_GOAL_PERCENT} % of a core",
                           "yes" if percent < CPU_GOAL_PERCENT else "no"))
    heap = {name.removeprefix("heap/"): run for name, run in table.runs.items() if name.startswith("heap/")}
    failed = [name for name, run in heap.items() if run.get("error_occurred")]
    counts = {name: run["allocations_per_call"] for name, run in heap.items() if name not in failed}
    allocating = [f"{name} {count:g}" for name, count in counts.items() if count > 0]
    figure = "; ".join(allocating) if allocating else f"0 in each of {len(counts)}"
    if failed:
        figure += "; failed: " + ", ".join(failed)
    table.rows.append(("heap allocations per call after OpenInterface", figure, "", "", "", "0",
                       "yes" if heap and not allocating and not failed else "no"))


def load_wine(path):
    """Lines "<build> <how> <operation> <median us> [<worst us>]"."""
    figures = {}
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if len(words) >= 4:
                figures[(words[0], words[1], words[2])] = [float(word) for word in words[3:]]
    return figures


def wine(table, figures):
    table.section("Under Wine, through the automation layer (COM1 is the box's pty)")
    hows = (("linked", "C++, controller linked in (no COM)"), ("early", "C++, early bound through Tolvek.dll"),
            ("late", "VBScript, late bound (mean: Timer is coarse)"))
    for build in ("win32", "win64"):
        for operation, native in (("GetAnalog(1)", "pty/Tolvek GetAnalog(1)"), ("LampOuts", "pty/Tolvek LampOuts")):
            native_us = table.median(native)
            for how, text in hows:
                figure = figures.get((build, how, operation))
                if figure is None:
                    table.rows.append((f"{build}: {operation}, {text}", "not measured", "", "", "", "", ""))
                    continue
                worst = duration(figure[1]) if len(figure) > 1 else ""
                ratio = f"{figure[0] / native_us:.1f}×" if native_us else ""
                table.rows.append((f"{build}: {operation}, {text}", duration(figure[0]), worst,
                                   f"native {duration(native_us)}", ratio, "", ""))


def main():
    path = sys.argv[1]
    title = sys.argv[sys.argv.index("--title") + 1] if "--title" in sys.argv else None
    wine_path = sys.argv[sys.argv.index("--wine") + 1] if "--wine" in sys.argv else None
    table = Table(load(path))
    exchanges(table)
    wire(table)
    timing(table)
    waiting(table)
    if wine_path:
        wine(table, load_wine(wine_path))
    if title:
        print(title + "\n")
    print(table.markdown())


if __name__ == "__main__":
    main()
