# SPDX-License-Identifier: Apache-2.0
"""A drawing built in Python, saved, judged by `varno check --strict` and
read again is the drawing that was built."""

import subprocess

import numpy
import pytest

import varno
from conftest import dump_json


def build():
    b = varno.DrawingBuilder()
    b.add_point([1.5, 2.0, -3.25], colour=3)
    b.add_polyline([[0, 0, 0], [10, 0, 0], [10, 5, 0]], colour=2, line_style=1, pen_width=0.5)
    b.add_arc([5, 5, 0], 2.5, 0.0, 90.0, x_axis=[0, 1, 0], y_axis=[-1, 0, 0])
    b.add_bezier([[0, 0, 0], [1, 2, 0], [3, 2, 0], [4, 0, 0]], pen_width=0.18)
    text = b.add_text("Hé 42", [1, 1, 0], height=4.0)
    facets = b.add_facets(numpy.array([[[0, 0, 1], [0, 0, 0], [1, 0, 0], [0, 1, 0]],
                                       [[0, 0, -1], [0, 0, 0], [0, 1, 0], [1, 0, 0]]], dtype=numpy.float32))
    b.add_group([text, facets], colour=6)
    b.add_spline_curve(2, [0, 0, 0, 1, 1, 1], [[0, 0, 0, 1], [1, 1, 0, 0.5], [2, 0, 0, 1]])
    b.add_spline_surface(1, 1, [0, 0, 1, 1], [0, 0, 1, 1],
                         numpy.array([[[0, 0, 0, 1], [0, 1, 0, 1]], [[1, 0, 0, 1], [1, 1, 1, 1]]]),
                         trim_loops=[[numpy.array([[0, 0], [1, 0], [1, 1]]), numpy.array([[1, 1], [0, 0]])]])
    return b


def test_built_drawing_is_sound_and_reads_back(tmp_path, varno_program):
    path = tmp_path / "built.vno"
    build().save(path)
    strict = subprocess.run([varno_program, "check", "--strict", str(path)], capture_output=True, text=True)
    assert strict.returncode == 0, strict.stderr
    d = varno.open(path)
    assert d.header["source_name"] == "model writer" and d.header["layer_layout"] == 2
    assert [r.kind_name for r in d] == ["point", "polyline", "arc", "Bézier curve", "text", "facet set", "group",
                                       "spline curve", "spline surface"]
    assert d.to_dict() == dump_json(varno_program, path)
    point, polyline, arc, bezier, text, facets, group, curve, surface = d
    assert point.position.tolist() == [1.5, 2.0, -3.25] and point.colour == 3
    assert (polyline.colour, polyline.line_style, polyline.pen_width) == (2, 1, 0.5)
    assert polyline.points.tolist() == [[0, 0, 0], [10, 0, 0], [10, 5, 0]]
    assert (arc.radius, arc.start_angle, arc.end_angle) == (2.5, 0.0, pytest.approx(90.0, abs=1e-4))
    assert arc.matrix[:3, 3].tolist() == [5, 5, 0] and arc.matrix[:3, 0].tolist() == [0, 1, 0]
    assert bezier.kind == 3 and bezier.pen_width == 0.18
    assert text.text == "Hé 42" and text.height == 4.0 and text.parent_group == group.sequence
    assert facets.facets.shape == (2, 4, 3) and facets.facets[1, 0].tolist() == [0, 0, -1]
    assert group.members.tolist() == [4, 5] and group.colour == 6
    assert group.bounds == (0.0, 1.0, 0.0, 1.0, 0.0, 0.0)
    assert curve.knots.tolist() == [0, 0, 0, 1, 1, 1] and curve.poles[1].tolist() == [1, 1, 0, 0.5]
    assert surface.poles.shape == (2, 2, 4) and surface.poles[1, 1].tolist() == [1, 1, 1, 1]
    assert [[p.tolist() for p in loop] for loop in surface.trim_loops] == [[[[0, 0], [1, 0], [1, 1]],
                                                                         [[1, 1], [0, 0]]]]
    assert d.extents == (0.0, 10.0, 0.0, 7.5, -3.25, 2.5)  # the arc's box is its centre ± radius


def test_read_and_save_again_gives_the_same_bytes(tmp_path, converted):
    built = tmp_path / "built.vno"
    build().save(built)
    models = [p for p in converted if p.name.endswith((".igs.vno", ".iges.vno"))]
    for path in [built] + models:
        again = tmp_path / "again.vno"
        varno.DrawingBuilder.from_file(path).save(again)
        assert again.read_bytes() == path.read_bytes(), path


def test_save_errors_in_words(tmp_path):
    b = build()
    with pytest.raises(OSError, match="^cannot create /nonexistent/dir/x.vno: No such file or directory$"):
        b.save("/nonexistent/dir/x.vno")
    with pytest.raises(OSError, match="No space left on device"):
        b.save("/dev/full")


@pytest.mark.parametrize("call, message", [
    (lambda b: b.add_polyline([[0, 0]]), "points has the wrong shape"),
    (lambda b: b.add_polyline(numpy.empty((0, 3))), "no points"),
    (lambda b: b.add_point([0, 0, 0], colour=8), "colour must be 0 to 7"),
    (lambda b: b.add_point([0, 0, 0], pen_width=0.3), "pen_width must be one of"),
    (lambda b: b.add_spline_curve(3, [0, 1], [[0, 0, 0]]), "P \\+ degree \\+ 1 knots"),
    (lambda b: b.add_group([5]), "earlier elements"),
    (lambda b: b.add_facets(numpy.zeros((2, 3, 3))), "shape"),
])
def test_refused_elements(call, message):
    with pytest.raises(ValueError, match=message):
        call(varno.DrawingBuilder())
