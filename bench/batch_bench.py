"""Times the batch runner on an archive of generated map sheets.

    /usr/bin/python3 bench/batch_bench.py BUILD [SHEETS [SIDE [FOLDER]]]

Draws SHEETS sheets (default 40) of SIDE by SIDE pixels (default 5000: 25 megapixels) with
BUILD/tools/make_map_scan into FOLDER (default /tmp/fcp-batch-bench; kept for the next run), then
times ``findcontrolpoint.batch junctions`` on 2 workers and on 1 (cluster start-up included),
and BUILD/cli/findcp junctions on each sheet one after another, on every hardware thread and on
one. Last, the sheets are split between two streams of findcp runs side by side, one thread
each: what the machine's cores give two workers at best, with no cluster at all. A batch of one
100 by 100 sheet gives the batch's fixed cost (interpreter, Dask, cluster, first task, exit) on
each number of workers. Every figure is the median of three runs. Needs BUILD/python on
PYTHONPATH; prints one line per figure, then the ratios the goals are set on.
"""

import os
import shutil
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path


def timed(command: list[str]) -> float:
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def median_of_three(run) -> float:
    return statistics.median(run() for _ in range(3))


def findcp_one_after_another(build: Path, sheets: list[Path], out: Path, threads: int) -> float:
    return sum(timed([str(build / "cli" / "findcp"), "junctions", str(sheet), "--out", str(out),
                      "--threads", str(threads)]) for sheet in sheets)


def findcp_in_two_streams(build: Path, sheets: list[Path], folder: Path) -> float:
    start = time.monotonic()
    with ThreadPoolExecutor(2) as streams:
        list(streams.map(lambda k: findcp_one_after_another(build, sheets[k::2],
                                                            folder / f"stream{k}.csv", 1),
                         range(2)))
    return time.monotonic() - start


def run_batch(folder: Path, manifest: str, workers: int) -> float:
    out = folder / f"out-{workers}"
    shutil.rmtree(out, ignore_errors=True)
    return timed([sys.executable, "-m", "findcontrolpoint.batch", "junctions",
                  str(folder / manifest), str(out), "--workers", str(workers)])


def main() -> None:
    build = Path(sys.argv[1]).absolute()
    sheets = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    side = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    folder = Path(sys.argv[4] if len(sys.argv) > 4 else "/tmp/fcp-batch-bench")
    folder.mkdir(parents=True, exist_ok=True)
    names = [f"sheet{i:03d}.bmp" for i in range(1, sheets + 1)]
    for seed, name in enumerate(names, start=1):
        if not (folder / name).exists():
            subprocess.run([build / "tools" / "make_map_scan", folder / name, str(side),
                            str(side), str(seed)], check=True)
    (folder / "manifest.csv").write_text("image\n" + "".join(f"{n}\n" for n in names))
    subprocess.run([build / "tools" / "make_map_scan", folder / "tiny.bmp", "100", "100"],
                   check=True)
    (folder / "tiny.csv").write_text("image\ntiny.bmp\n")

    print(f"{sheets} sheets of {side} by {side} pixels, findcp junctions on each")
    batch = {}
    fixed = {}
    for workers in (2, 1):
        batch[workers] = median_of_three(lambda: run_batch(folder, "manifest.csv", workers))
        fixed[workers] = median_of_three(lambda: run_batch(folder, "tiny.csv", workers))
        print(f"batch, {workers} worker(s), 1 thread each: {batch[workers]:.2f} s, of which "
              f"{fixed[workers]:.2f} s fixed (a batch of one tiny sheet)")
    paths = [folder / name for name in names]
    findcp = {}
    for threads in (os.cpu_count() or 1, 1):
        findcp[threads] = median_of_three(
            lambda: findcp_one_after_another(build, paths, folder / "findcp.csv", threads))
        print(f"findcp one sheet after another, {threads} thread(s): {findcp[threads]:.2f} s")
    both = median_of_three(lambda: findcp_in_two_streams(build, paths, folder))
    print(f"findcp in two streams side by side, 1 thread each: {both:.2f} s")
    sheets_only = (batch[1] - fixed[1]) / (batch[2] - fixed[2])
    print(f"2 workers against 1: {batch[1] / batch[2]:.2f} times as fast, the sheets without "
          f"the fixed cost {sheets_only:.2f} (two findcp streams against one: "
          f"{findcp[1] / both:.2f})")
    print(f"1 worker against findcp one after another: {batch[1] / findcp[1]:.2f} times the time")


if __name__ == "__main__":
    main()
