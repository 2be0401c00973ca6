# SPDX-License-Identifier: Apache-2.0
"""Shared fixtures: the programs of the build and drawings converted from
examples/ and, when it is there, the corpus (by `varno convert`, once per
session)."""

import json
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def _program():
    program = os.environ.get("VARNO_PROGRAM")
    if not program:
        pytest.exit("VARNO_PROGRAM must name the varno program of the build (ctest sets it)", 2)
    return program


@pytest.fixture(scope="session")
def varno_program():
    return _program()


@pytest.fixture(scope="session")
def converted(tmp_path_factory, varno_program):
    """The converted drawings: a list of paths (examples, and the corpus when present)."""
    import varno

    out = tmp_path_factory.mktemp("converted")
    inputs = [ROOT / "examples"]
    corpus = pathlib.Path(os.environ.get("VARNO_CORPUS_DIR", ROOT.parent / "shared" / "corpus"))
    if corpus.is_dir():
        inputs.append(corpus)
    lines = varno.convert(inputs, out, program=varno_program)
    drawings = [pathlib.Path(line["output"]) for line in lines if line["status"] == "converted"]
    assert drawings, lines
    return drawings


def dump_json(program, path):
    """`varno dump --json PATH`, parsed."""
    run = subprocess.run([program, "dump", "--json", str(path)], capture_output=True, text=True)
    assert run.returncode in (0, 1), run.stderr
    return json.loads(run.stdout)
