# SPDX-License-Identifier: Apache-2.0
"""Faults carry their fields; unreadable files raise OSError."""

import pathlib

import pytest

import varno


def damaged(tmp_path, source, offset, value):
    data = bytearray(pathlib.Path(source).read_bytes())
    data[offset:offset + 4] = int(value).to_bytes(4, "little", signed=True)
    path = tmp_path / "damaged.vno"
    path.write_bytes(bytes(data))
    return path


def test_structural_fault_fields(tmp_path, converted):
    plate = next(p for p in converted if p.name == "plate.igs.vno")
    path = damaged(tmp_path, plate, 408 + 4, 50)  # first record's length
    for call in (varno.check, varno.open):
        with pytest.raises(varno.DrawingError) as caught:
            call(path)
        e = caught.value
        assert (e.part, e.record, e.offset, e.field) == ("record", 0, 408, "length")
        assert e.message.startswith("record 0 at offset 408 (0x198): ") and str(e) == e.message
        assert e.field_offset == 412


def test_strict_fault_and_header_fault(tmp_path, converted):
    plate = next(p for p in converted if p.name == "plate.igs.vno")
    path = damaged(tmp_path, plate, 408 + 20, 7)  # word A of the model writer is 0
    assert varno.check(path)["records"] == 6
    with pytest.raises(varno.DrawingError) as caught:
        varno.check(path, strict=True)
    assert (caught.value.part, caught.value.record, caught.value.field) == ("record", 0, "wordA")
    header = damaged(tmp_path, plate, 4, 3)
    with pytest.raises(varno.DrawingError) as caught:
        varno.open(header)
    assert caught.value.part == "header" and caught.value.record is None


def test_unreadable_files(tmp_path):
    with pytest.raises(FileNotFoundError):
        varno.open(tmp_path / "missing.vno")
    with pytest.raises(OSError, match="cannot read"):
        varno.check(tmp_path)
