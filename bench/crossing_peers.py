#!/usr/bin/python3
"""Summarises the crossing benchmark and adds the peers on the same images.

Usage: crossing_peers.py OUTDIR   (OUTDIR as written by crossing_bench)

For every group of kind, width and angle band it prints, per method, the rate of crossings found,
the mean, 95th percentile and largest error in pixels, and the rate of crossings reported as more
than one junction. Methods: the integer control point, the refined point, and, when installed
(bench/install-peers.sh), scikit-image's skeletonize and OpenCV's Zhang-Suen thinning, each
followed by the centroid of the group of junction pixels nearest the pick.
"""
import csv
import math
import os
import sys

import numpy as np

try:
    from skimage.morphology import skeletonize
except ImportError:
    skeletonize = None
try:
    import cv2
    zhang_suen = cv2.ximgproc.thinning if hasattr(cv2, "ximgproc") else None
except ImportError:
    cv2 = None
    zhang_suen = None

BANDS = [(20, 30), (30, 45), (45, 60), (60, 90)]


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(b"\n", 3)
    width, height = map(int, parts[1].split())
    return np.frombuffer(parts[3], dtype=np.uint8).reshape(height, width) > 0


def junction_centroid(skeleton, pick, reach):
    """Centroid of the 8-connected group of junction pixels (>= 3 skeleton neighbours) nearest
    the pick, and how many such groups lie within reach of the pick."""
    s = skeleton.astype(np.uint8)
    padded = np.pad(s, 1)
    neighbours = sum(np.roll(np.roll(padded, dy, 0), dx, 1)
                     for dy in (-1, 0, 1) for dx in (-1, 0, 1) if dy or dx)[1:-1, 1:-1]
    junction = (s == 1) & (neighbours >= 3)
    ys, xs = np.nonzero(junction)
    if len(xs) == 0:
        return None, 0
    points = list(zip(xs.tolist(), ys.tolist()))
    index = {p: i for i, p in enumerate(points)}
    parent = list(range(len(points)))

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    for (x, y), i in index.items():
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                j = index.get((x + dx, y + dy))
                if j is not None:
                    parent[find(i)] = find(j)
    groups = {}
    for i, p in enumerate(points):
        groups.setdefault(find(i), []).append(p)
    centroids = [(np.mean([p[0] for p in g]), np.mean([p[1] for p in g])) for g in groups.values()]
    near = [c for c in centroids if math.hypot(c[0] - pick[0], c[1] - pick[1]) <= reach]
    best = min(centroids, key=lambda c: math.hypot(c[0] - pick[0], c[1] - pick[1]))
    return best, len(near)


def band_of(angle):
    for low, high in BANDS:
        if low <= angle < high or (high == 90 and angle == 90):
            return f"{low}-{high}"
    return "?"


def summary(errors, found, total, twice):
    if not errors:
        return f"found {found}/{total}"
    e = np.array(errors)
    return (f"found {found:4d}/{total:<4d} mean {e.mean():5.2f} p95 {np.percentile(e, 95):5.2f} "
            f"max {e.max():5.2f} twice {twice / total:5.1%}")


def main():
    folder = sys.argv[1]
    rows = list(csv.DictReader(open(os.path.join(folder, "cases.csv"))))
    methods = ["integer", "refined"]
    if skeletonize is not None:
        methods.append("skimage")
    if zhang_suen is not None:
        methods.append("opencv")
    groups = {}
    for row in rows:
        width = int(row["width"])
        tx, ty = float(row["true_x"]), float(row["true_y"])
        reach = width + 3
        key = (row["kind"], width, band_of(float(row["angle"])))
        results = {}
        if row["int_found"] == "1":
            results["integer"] = (math.hypot(int(row["int_x"]) - tx, int(row["int_y"]) - ty),
                                  int(row["int_count"]))
        if row["ref_found"] == "1":
            results["refined"] = (math.hypot(float(row["ref_x"]) - tx, float(row["ref_y"]) - ty),
                                  int(row["ref_count"]))
        image = None
        if len(methods) > 2:
            image = read_pgm(os.path.join(folder, f"case_{int(row['id']):05d}.pgm"))
            pick = (image.shape[1] // 2, image.shape[0] // 2)
        if "skimage" in methods:
            c, n = junction_centroid(skeletonize(image), pick, reach)
            if c is not None:
                results["skimage"] = (math.hypot(c[0] - tx, c[1] - ty), n)
        if "opencv" in methods:
            c, n = junction_centroid(zhang_suen(image.astype(np.uint8) * 255) > 0, pick, reach)
            if c is not None:
                results["opencv"] = (math.hypot(c[0] - tx, c[1] - ty), n)
        group = groups.setdefault(key, {m: ([], 0) for m in methods} | {"total": 0})
        group["total"] += 1
        for m in methods:
            if m in results:
                errors, twice = group[m]
                errors.append(results[m][0])
                group[m] = (errors, twice + (results[m][1] > 1))

    print(f"{len(rows)} cases; methods: {', '.join(methods)}")
    for kind in ("X", "T", "Y"):
        for aggregate in (False, True):
            keys = sorted(k for k in groups if k[0] == kind)
            if aggregate:
                print(f"\n== {kind}: widths 1-9, angles >= 30 degrees / 20-30 degrees")
                buckets = {"angle>=30": [k for k in keys if k[2] != "20-30"],
                           "angle 20-30": [k for k in keys if k[2] == "20-30"]}
            else:
                print(f"\n== {kind} by width and angle band")
                buckets = {f"w{k[1]} {k[2]}": [k] for k in keys}
            for name, members in buckets.items():
                for m in methods:
                    errors = sum((groups[k][m][0] for k in members), [])
                    twice = sum(groups[k][m][1] for k in members)
                    total = sum(groups[k]["total"] for k in members)
                    print(f"  {name:12s} {m:8s} {summary(errors, len(errors), total, twice)}")


if __name__ == "__main__":
    main()
