# SPDX-License-Identifier: Apache-2.0
"""Benchmark (not a test): reading the facets of a drawing into numpy.

   facets_bench.py DRAWING

Times, best of five on a warm page cache:
  view    varno.open(path).facets(): the (n, 4, 3) view on the mapping
  copy    facets(copy=True): an array of its own, read with read(2)
  mapped  numpy.array(view): the same copy made through the mapping
  sum     the view's sum: every byte of the mapping touched once
  floor   numpy.fromfile of the same bytes (the facet payload, offset and
          count from the drawing) into an (n, 4, 3) array
and says copy / floor (goal: at most 1.2).
"""

import sys
import time

import numpy

import varno


def best(call, runs=5):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - start)
        del result
    return min(times)


def main(path):
    d = varno.open(path)
    sets = d.records(10)
    if len(sets) != 1:
        raise SystemExit("facets_bench: the drawing must hold one facet set")
    record = sets[0]
    n = record.facets.shape[0]
    payload = record.offset + 112 + 4  # behind the common header and the facet count
    del d, sets, record

    floor = best(lambda: numpy.fromfile(path, dtype="<f8", count=12 * n, offset=payload).reshape(n, 4, 3))
    view = best(lambda: varno.open(path).facets())
    copy = best(lambda: varno.open(path).facets(copy=True))
    mapped = best(lambda: numpy.array(varno.open(path).facets()))
    total = best(lambda: varno.open(path).facets().sum())
    same = numpy.array_equal(varno.open(path).facets(copy=True),
                             numpy.fromfile(path, dtype="<f8", count=12 * n, offset=payload).reshape(n, 4, 3))
    mib = 96 * n / 2**20
    print(f"{n} facets, {mib:.0f} MiB of facet payload; arrays equal: {same}")
    print(f"  view   {view:8.4f} s  varno.open(path).facets()")
    print(f"  copy   {copy:8.4f} s  varno.open(path).facets(copy=True)       {mib / copy:7.0f} MiB/s")
    print(f"  mapped {mapped:8.4f} s  numpy.array(varno.open(path).facets())   {mib / mapped:7.0f} MiB/s")
    print(f"  sum    {total:8.4f} s  varno.open(path).facets().sum()")
    print(f"  floor  {floor:8.4f} s  numpy.fromfile of the same bytes          {mib / floor:7.0f} MiB/s")
    print(f"  copy / floor = {copy / floor:.2f} (goal: at most 1.2)")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
