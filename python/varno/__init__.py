# SPDX-License-Identifier: Apache-2.0
"""Read, check, write and convert VARNO drawings.

A VARNO drawing holds a header, a layer section and element records
(points, polylines, Bézier curves, arcs, texts, facet sets, spline curves,
trimmed spline surfaces and groups). This package maps a drawing and hands
its numeric payloads out as read-only numpy arrays that view the mapped
file, so nothing is copied::

    import numpy, varno
    d = varno.open("part.stl.vno")
    f = d.facets()                     # (n, 4, 3): normal, vertex 1, 2, 3
    area = 0.5 * numpy.linalg.norm(numpy.cross(f[:, 2] - f[:, 1], f[:, 3] - f[:, 1]), axis=1).sum()

``varno.check`` judges a file as ``varno check`` does, ``DrawingBuilder``
writes drawings with the model writer's layout, and ``varno.convert``
runs ``varno convert`` on foreign files.
"""

import builtins as _builtins
import json as _json
import os as _os
import shutil as _shutil
import subprocess as _subprocess
import tempfile as _tempfile

import numpy as _numpy

from . import _varno
from ._varno import Record

__all__ = ["Drawing", "DrawingBuilder", "DrawingError", "Record", "check", "convert", "open"]

KIND_NAMES = {1: "point", 2: "polyline", 3: "Bézier curve", 4: "arc", 5: "text", 10: "facet set",
              40: "spline curve", 50: "spline surface", 1000: "group"}
"""Record kinds and their names, as ``varno dump`` gives them."""

PEN_WIDTHS = (0.18, 0.25, 0.35, 0.5, 0.7, 1.0, 1.4, 2.0)
"""The pen widths (millimetres) that drawings use."""


class DrawingError(ValueError):
    """A drawing is unsound: where and why.

    Attributes: ``message`` (the line ``varno check`` prints), ``part``
    ("header", "directory", "layer section", "section 3" or "record"),
    ``record`` (the record's sequence number, or None), ``offset`` (of the
    part or record), ``field`` (the field at fault, named as in
    ``varno dump --json``; "" when no one field is) and ``field_offset``.
    """

    def __init__(self, message, part=None, record=None, offset=None, field="", field_offset=None):
        super().__init__(message)
        self.message = message
        self.part = part
        self.record = record
        self.offset = offset
        self.field = field
        self.field_offset = field_offset


def _raise_for(fault, error, path):
    if fault is not None:
        raise DrawingError(**fault)
    if not _os.path.lexists(path):
        raise FileNotFoundError(2, error, path)
    raise OSError(error)


class Drawing:
    """A drawing file, mapped read-only. Open one with ``varno.open(path)``.

    ``len(d)`` is its number of records; ``d[i]`` (negative indices and
    slices too) and ``for record in d`` give ``varno.Record`` objects. A
    drawing is checked in full when it is opened. Arrays taken from it keep
    the mapping alive after the drawing object is gone.
    """

    def __init__(self, handle):
        self._d = handle

    @property
    def path(self):
        """The path the drawing was opened from."""
        return self._d.path

    @property
    def size(self):
        """The file's size in bytes."""
        return self._d.size

    @property
    def header(self):
        """The header words as a dict (magic, file_kind, revision, layer_layout, ..., source_name, date)."""
        return self._d.header

    @property
    def extents(self):
        """The drawing's extents: (xmin, xmax, ymin, ymax, zmin, zmax)."""
        return self._d.extents

    @property
    def layers(self):
        """The layer table: a list of {"name", "flag"} dicts."""
        return self._d.layers

    @property
    def trailing_bytes(self):
        """Bytes behind the last counted record (left by discarded records)."""
        return self._d.trailing_bytes

    def __len__(self):
        return len(self._d)

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        n = len(self)
        if index < 0:
            index += n
        if not 0 <= index < n:
            raise IndexError("record index out of range")
        return _varno._record(self._d, index)

    def __iter__(self):
        for i in range(len(self)):
            yield _varno._record(self._d, i)

    def __repr__(self):
        return "<varno.Drawing %r: %d records>" % (self.path, len(self))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def records(self, kind=None):
        """The records, or those of one kind (a number or a name such as "facet set")."""
        if kind is None:
            return list(self)
        return [r for r in self if r.kind == kind or r.kind_name == kind]

    def facets(self, dtype=None, copy=False):
        """All facet sets' facets as one (n, 4, 3) array: per facet the normal and three vertices.

        The file stores doubles: with one facet set (what stlimport writes)
        the result is a read-only float64 view on the mapped file, made at
        once whatever the size; several are concatenated into a new array.
        ``copy=True`` gives an array of its own, read from the file with
        read(2) (faster than copying through the mapping, whose pages fault
        in one by one). ``dtype=numpy.float32`` gives a converted copy.
        """
        sets = [r for r in self if r.kind == 10]
        if not sets:
            result = _numpy.empty((0, 4, 3))
        elif copy:
            result = _numpy.concatenate([self._read_facets(r) for r in sets]) if len(sets) > 1 \
                else self._read_facets(sets[0])
        elif len(sets) == 1:
            result = sets[0].facets
        else:
            result = _numpy.concatenate([r.facets for r in sets])
        return result if dtype is None else result.astype(dtype)

    def _read_facets(self, record):
        # The facet payload lies behind the 112-byte common header and the count.
        n = record.facets.shape[0]
        result = _numpy.empty((n, 4, 3), dtype="<f8")
        with _builtins.open(self.path, "rb", buffering=0) as file:
            if _os.fstat(file.fileno()).st_size != self.size:
                raise OSError("%s changed since it was opened" % self.path)
            file.seek(record.offset + 116)
            view, done = memoryview(result).cast("B"), 0
            while done < len(view):
                got = file.readinto(view[done:])
                if not got:
                    raise OSError("%s ends before its facets" % self.path)
                done += got
        return result

    def to_json(self):
        """The text that ``varno dump --json`` prints for this file."""
        return self._d._json()

    def to_dict(self):
        """Everything ``varno dump --json`` gives, parsed: equal to ``json.loads`` of its output."""
        return _json.loads(self.to_json())


def open(path):  # noqa: A001 - the module's verb, as in varno.open
    """Maps the drawing at path and checks its structure; returns a ``Drawing``.

    Raises ``FileNotFoundError``/``OSError`` when it cannot be read and
    ``DrawingError`` when it is unsound.
    """
    path = _os.fspath(path)
    handle, fault, error = _varno._open(path)
    if handle is None:
        _raise_for(fault, error, path)
    return Drawing(handle)


def check(path, strict=False):
    """Checks the drawing at path as ``varno check [--strict]`` does.

    Returns {"records", "trailing_bytes", "kinds": {name: count}} when it is
    sound; raises ``DrawingError`` (with the fields of the fault) when it is
    not, and ``OSError`` when it cannot be read. ``strict`` also judges the
    values against what the format and its writers allow.
    """
    path = _os.fspath(path)
    summary, fault, error = _varno._check(path, bool(strict))
    if summary is None:
        _raise_for(fault, error, path)
    return summary


_STYLE_DOC = """
        Keyword arguments of every add_*: ``colour`` (0 to 7, default 1 red),
        ``line_style`` (0 solid, 1 dashed, 2 dash-dot) and ``pen_width`` (one
        of ``PEN_WIDTHS``, default 0.35). Each returns the new element's
        sequence number."""


class DrawingBuilder:
    """A new drawing, built element by element and saved with the model writer's layout.

    The model holds single-precision floats: coordinates, knots and weights
    are rounded to float32 when they are added, and saved as doubles.
    """ + _STYLE_DOC

    def __init__(self):
        self._b = _varno._Builder()

    @classmethod
    def from_file(cls, path):
        """A builder holding every record of the drawing at path (to add to it and save again)."""
        builder = cls()
        error = builder._b._read(_os.fspath(path))
        if error:
            raise DrawingError(error)
        return builder

    def __len__(self):
        return len(self._b)

    def add_point(self, position, **style):
        """A point at position (x, y, z)."""
        return self._b.add_point(position, **style)

    def add_polyline(self, points, **style):
        """A polyline through points, an (n, 3) array."""
        return self._b.add_polyline(points, **style)

    def add_bezier(self, points, **style):
        """A Bézier curve with the (n, 3) control points."""
        return self._b.add_bezier(points, **style)

    def add_arc(self, centre, radius, start_angle=0.0, end_angle=360.0, x_axis=(1, 0, 0), y_axis=(0, 1, 0),
                flag=0, **style):
        """The arc centre + radius (cos t x_axis + sin t y_axis), t from start_angle to end_angle in degrees."""
        return self._b.add_arc(centre, radius, start_angle, end_angle, x_axis, y_axis, flag, **style)

    def add_text(self, text, position, height=1.0, font="Arial", matrix=None, **style):
        """A text (Latin-1 characters) at position, with its height, font and 4 x 4 frame matrix."""
        return self._b.add_text(text.encode("latin-1"), position, height, font, matrix, **style)

    def add_facets(self, facets, **style):
        """A facet set: an (n, 4, 3) or (n, 12) array, per facet the normal and three vertices."""
        return self._b.add_facets(facets, **style)

    def add_spline_curve(self, degree, knots, poles, **style):
        """A spline curve: P + degree + 1 knots, poles (P, 4) with weights or (P, 3) of weight 1."""
        return self._b.add_spline_curve(degree, knots, poles, **style)

    def add_spline_surface(self, u_degree, v_degree, u_knots, v_knots, poles, trim_loops=(), **style):
        """A spline surface: poles (rows, columns, 4) or (..., 3); trim_loops a list of loops,
        each a list of (m, 2) arrays of (u, v) points."""
        return self._b.add_spline_surface(u_degree, v_degree, u_knots, v_knots, poles,
                                          [list(loop) for loop in trim_loops], **style)

    def add_group(self, members, **style):
        """A group of earlier elements (their sequence numbers); they get it as their parent group."""
        return self._b.add_group(list(members), **style)

    def save(self, path):
        """Writes the drawing. Raises ``OSError`` with the reason when the file cannot be
        created or written, ``DrawingError`` when an element cannot be saved."""
        path = _os.fspath(path)
        code, message = self._b._save(path)
        if code == -1 and message.startswith("cannot create"):
            raise OSError(message)
        if code == -20:
            raise OSError(message)
        if code < 0:
            raise DrawingError(message or "cannot save %s (code %d)" % (path, code))


def _varno_program(program):
    if program:
        return program
    found = _os.environ.get("VARNO_PROGRAM") or _shutil.which("varno")
    if not found:
        raise FileNotFoundError(2, "varno convert needs the varno program on the PATH (or VARNO_PROGRAM)", "varno")
    return found


def convert(inputs, output, jobs=None, force=False, shard=None, program=None):
    """Runs ``varno convert -o output [-j jobs] [--force] [--shard K/N] inputs...``.

    inputs is a path or a list of paths (files and folders). Returns the
    summary lines of this run as dicts, one per input ({"input", "kind",
    "status", "exit", "output", "elements", "seconds", "reason"}); failed
    and unknown inputs are among them, with their reason. Raises
    ``ValueError`` for a command line that varno refuses and
    ``RuntimeError`` when it was stopped (by a signal) before it finished.
    """
    if isinstance(inputs, (str, bytes, _os.PathLike)):
        inputs = [inputs]
    fd, summary = _tempfile.mkstemp(prefix="varno-convert-", suffix=".jsonl")
    _os.close(fd)
    try:
        command = [_varno_program(program), "convert", "-o", _os.fspath(output), "--summary", summary]
        if jobs is not None:
            command += ["-j", str(int(jobs))]
        if force:
            command.append("--force")
        if shard is not None:
            command += ["--shard", "%d/%d" % tuple(shard)]
        command += [_os.fspath(p) for p in inputs]
        run = _subprocess.run(command, stdout=_subprocess.PIPE, stderr=_subprocess.PIPE, text=True)
        if run.returncode == 2:
            raise ValueError(run.stderr.strip() or "varno convert refused its command line")
        if run.returncode not in (0, 1):
            raise RuntimeError("varno convert ended with %d: %s" % (run.returncode, run.stderr.strip()))
        with _builtins.open(summary, encoding="utf-8") as lines:
            return [_json.loads(line) for line in lines if line.strip()]
    finally:
        _os.unlink(summary)
