# SPDX-License-Identifier: Apache-2.0
"""Builds the extension of the Python module varno with the project's own
CMake build (only the target _varno, without the converters), so that the
module is the one `cmake --install` installs. Needs cmake, ninja, a C++
compiler, Python's headers and pybind11 (Debian: python3-dev,
python3-pybind11); run offline with pip install --no-build-isolation ."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    return re.search(r"project\(\s*\w+\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DVARNO_PYTHON=ON", "-DVARNO_PYTHON_INSTALL=OFF", "-DVARNO_TESTS=OFF",
                        "-DVARNO_BENCH=OFF", "-DVARNO_IGES=OFF", "-DVARNO_PLUGINS=OFF", "-DVARNO_RENDER=OFF",
                        "-DPython3_EXECUTABLE=" + sys.executable], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 2, 6)))
        subprocess.run(["cmake", "--build", str(build), "--target", "_varno", "-j", jobs], check=True)
        built = next((build / "python" / "varno").glob("_varno*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    package_dir={"": "python"},
    packages=["varno"],
    package_data={"varno": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("varno._varno", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
