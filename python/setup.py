"""Builds the compiled part of prx with the project's own CMake build, for pip.

pip install --no-build-isolation ./python   (in a virtual environment made with --system-site-packages)
pip wheel --no-build-isolation --no-deps -w DIR ./python

Nothing is written into the source tree: setuptools' build folder and its metadata go to
PRX_PYTHON_BUILD, by default the project's build/python-pip, beside its other builds. With
PRX_CMAKE_BUILD naming a configured build of the project (scripts/install's), the module is built
there instead of in a CMake build of its own.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
PROJECT = HERE.parent
OUT_OF_TREE = Path(os.environ.get("PRX_PYTHON_BUILD") or PROJECT / "build" / "python-pip").resolve()
OUT_OF_TREE.mkdir(parents=True, exist_ok=True)


class CMakeBuild(build_ext):
    """The module is the CMake target _prx, built for the interpreter that runs pip."""

    def build_extension(self, ext):
        given = os.environ.get("PRX_CMAKE_BUILD")
        build = Path(given).resolve() if given else Path(self.build_temp).resolve() / "cmake"
        if not given:
            subprocess.run(["cmake", "-S", str(PROJECT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                            "-DPRX_BUILD_PYTHON=ON", "-DPRX_BUILD_TOOL=OFF", "-DPRX_BUILD_TESTS=OFF",
                            f"-DPYTHON_EXECUTABLE={sys.executable}"], check=True)
        jobs = str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build), "--target", "_prx", "-j", jobs], check=True)
        built = next(p for p in (build / "python" / "prx").iterdir() if p.name.startswith("_prx."))
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("prx._prx", sources=[])], cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": str(OUT_OF_TREE / "build")},
               "egg_info": {"egg_base": str(OUT_OF_TREE)}})
