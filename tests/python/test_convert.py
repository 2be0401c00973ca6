# SPDX-License-Identifier: Apache-2.0
"""varno.convert runs `varno convert` and gives its summary lines."""

import pathlib

import pytest

import varno

ROOT = pathlib.Path(__file__).resolve().parents[2]


def test_convert_gives_one_line_per_input(tmp_path, varno_program):
    unknown = tmp_path / "notes.txt"
    unknown.write_text("not a drawing\n")
    lines = varno.convert([ROOT / "examples" / "tetra_binary.stl", unknown], tmp_path / "out", jobs=2,
                          program=varno_program)
    by_input = {pathlib.Path(line["input"]).name: line for line in lines}
    assert by_input["tetra_binary.stl"]["status"] == "converted"
    assert by_input["tetra_binary.stl"]["elements"] == 1
    assert varno.open(by_input["tetra_binary.stl"]["output"]).facets().shape == (4, 4, 3)
    assert by_input["notes.txt"]["status"] == "unknown" and by_input["notes.txt"]["reason"]
    again = varno.convert(ROOT / "examples" / "tetra_binary.stl", tmp_path / "out", program=varno_program)
    assert [line["status"] for line in again] == ["skipped"]


def test_refused_command_line(tmp_path, varno_program):
    with pytest.raises(ValueError):
        varno.convert([ROOT / "examples"], tmp_path / "out", jobs=0, program=varno_program)
