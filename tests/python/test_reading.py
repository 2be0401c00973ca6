# SPDX-License-Identifier: Apache-2.0
"""Every converted drawing read in Python agrees with `varno dump --json`,
and the numpy payloads are the dumped numbers."""

import numpy
import pytest

import varno
from conftest import dump_json


def xyz(p):
    return [p["x"], p["y"], p["z"]]


def number(v):
    # The dump writes what JSON cannot hold as strings.
    return {"NaN": numpy.nan, "Infinity": numpy.inf, "-Infinity": -numpy.inf}.get(v, v) if isinstance(v, str) else v


def payload_as_dumped(record):
    """The record's payload in the dump's shape, built from its numpy arrays."""
    k = record.kind
    if k == 1:
        return {"position": dict(zip("xyz", record.position.tolist()))}
    if k in (2, 3):
        return {"points": [dict(zip("xyz", p)) for p in record.points.tolist()]}
    if k == 10:
        return {"facets": [{"normal": dict(zip("xyz", f[0])), "vertex1": dict(zip("xyz", f[1])),
                            "vertex2": dict(zip("xyz", f[2])), "vertex3": dict(zip("xyz", f[3]))}
                           for f in record.facets.tolist()]}
    if k == 40:
        return {"degree": record.degree, "knots": record.knots.tolist(),
                "poles": [dict(zip("xyzw", p)) for p in record.poles.tolist()]}
    if k == 50:
        return {"uDegree": record.u_degree, "vDegree": record.v_degree, "rows": record.rows,
                "columns": record.columns, "uKnots": record.u_knots.tolist(), "vKnots": record.v_knots.tolist(),
                "poles": [[dict(zip("xyzw", p)) for p in row] for row in record.poles.tolist()],
                "trimLoops": [[[dict(zip("uv", p)) for p in polyline.tolist()] for polyline in loop]
                              for loop in record.trim_loops]}
    if k == 1000:
        return {"members": record.members.tolist()}
    return None


def test_every_drawing_agrees_with_the_dump(converted, varno_program):
    kinds = set()
    for path in converted:
        dumped = dump_json(varno_program, path)
        d = varno.open(path)
        assert d.to_dict() == dumped, path
        assert len(d) == len(dumped["records"])
        assert d.extents == tuple(number(v) for axis in "xyz" for v in
                                  (dumped["layerSection"]["extents"][axis]["min"],
                                   dumped["layerSection"]["extents"][axis]["max"]))
        assert [layer["name"] for layer in d.layers] == [layer["name"] for layer in dumped["layerSection"]["layers"]]
        for record, want in zip(d, dumped["records"]):
            kinds.add(record.kind)
            assert (record.sequence, record.offset, record.kind, record.colour, record.line_style) == \
                (want["sequence"], want["offset"], want["kind"], want["colour"], want["lineStyle"])
            assert record.kind_name == want["kindName"]
            assert record.pen_width == want["penWidth"]
            assert record.parent_group == want["parentGroup"]
            assert record.bounds == tuple(want["bounds"][a][m] for a in "xyz" for m in ("min", "max"))
            mine = payload_as_dumped(record)
            if mine is not None:
                assert mine == {key: want[key] for key in mine}, (path, record)
            elif record.kind == 4:
                assert record.radius == want["radius"] and record.start_angle == want["startAngle"]
                assert record.matrix.tolist() == want["matrix"]
            elif record.kind == 5:
                assert record.text == want["text"] and record.font == want["font"]
    # The examples alone hold every kind but the point and the text's neighbours.
    assert {2, 3, 4, 10, 40, 50, 1000} <= kinds


def test_arrays_are_read_only_views_on_the_mapping(converted):
    stl = next(p for p in converted if p.name == "tetra_binary.stl.vno")
    d = varno.open(stl)
    facets = d.facets()
    assert facets.shape == (4, 4, 3) and facets.dtype == numpy.float64
    assert not facets.flags.writeable and not facets.flags.owndata
    with pytest.raises(ValueError):
        facets[0, 0, 0] = 1.0
    del d  # the array keeps the mapping alive
    assert numpy.isfinite(facets).all()
    assert varno.open(stl).facets(numpy.float32).dtype == numpy.float32
    own = varno.open(stl).facets(copy=True)
    assert own.flags.owndata and own.flags.writeable and numpy.array_equal(own, facets)


def test_indexing_and_iteration(converted):
    d = varno.open(next(p for p in converted if p.name == "letters.glyph.vno"))
    records = list(d)
    assert len(records) == len(d) > 10
    assert d[-1].sequence == len(d) - 1
    assert [r.sequence for r in d[2:5]] == [2, 3, 4]
    with pytest.raises(IndexError):
        d[len(d)]
    text = d.records("text")[0]
    assert isinstance(text.text, str) and text.font == "Arial"
    with pytest.raises(AttributeError, match="text record has no attribute 'facets'"):
        text.facets
    group = d.records(1000)[0]
    assert all(d[m].parent_group == group.sequence for m in group.members)
