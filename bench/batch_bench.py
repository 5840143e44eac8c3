"""Times the batch runner on an archive of generated map sheets.

    /usr/bin/python3 bench/batch_bench.py BUILD [SHEETS [SIDE [FOLDER]]]

Draws SHEETS sheets (default 40) of SIDE by SIDE pixels (default 5000: 25 megapixels) with
BUILD/tools/make_map_scan into FOLDER (default /tmp/fcp-batch-bench; kept for the next run), then
times ``findcontrolpoint.batch junctions`` on 2 workers and on 1 (cluster start-up included),
and BUILD/cli/findcp junctions on each sheet one after another, on every hardware thread and on
one. Needs BUILD/python on PYTHONPATH; prints one line per run.
"""

import os
import shutil
import subprocess
import sys
import time
from pathlib import Path


def timed(command: list[str]) -> float:
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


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

    print(f"{sheets} sheets of {side} by {side} pixels, findcp junctions on each")
    for workers in (2, 1):
        out = folder / f"out-{workers}"
        shutil.rmtree(out, ignore_errors=True)
        seconds = timed([sys.executable, "-m", "findcontrolpoint.batch", "junctions",
                         str(folder / "manifest.csv"), str(out), "--workers", str(workers)])
        print(f"batch, {workers} worker(s), 1 thread each: {seconds:.1f} s")
    for threads in (os.cpu_count() or 1, 1):
        seconds = sum(timed([str(build / "cli" / "findcp"), "junctions", str(folder / n),
                             "--out", str(folder / "findcp.csv"), "--threads", str(threads)])
                      for n in names)
        print(f"findcp one sheet after another, {threads} thread(s): {seconds:.1f} s")


if __name__ == "__main__":
    main()
