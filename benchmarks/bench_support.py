"""What the benchmark scripts share: their command line and their report of the targets."""

import argparse
import os
import sys


def run(description, sections):
    """Reads --repeat, then runs each section with it; a section returns whether its
    targets were met."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--repeat", type=int, default=5, help="timings per figure (best kept)")
    repeat = parser.parse_args().repeat
    print(f"Python {sys.version.split()[0]}, {os.cpu_count()} CPUs, best of {repeat}")
    results = [section(repeat) for section in sections]
    print("all targets met" if all(results) else "some targets missed")
