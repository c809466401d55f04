"""Builds the extension kelvo._kelvo with the project's CMake build (the
target _kelvo of python/CMakeLists.txt) and installs it with the package's
Python files from python/kelvo. Needs cmake, a C++17 compiler, pybind11 and
the headers of the interpreter that runs it; downloads nothing.

KELVO_CMAKE_BUILD_DIR, when set, is where the CMake build tree goes (by
default under setuptools' own build directory).
"""

import glob
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        tree = os.environ.get("KELVO_CMAKE_BUILD_DIR") or os.path.join(os.path.abspath(self.build_temp), "cmake")
        configure = ["cmake", "-S", ROOT, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
                     "-DKELVO_BUILD_TESTS=OFF", "-DKELVO_BUILD_RUBY=OFF", "-DKELVO_BUILD_BENCH=OFF",
                     "-DKELVO_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.check_call(configure)
        subprocess.check_call(["cmake", "--build", tree, "--target", "_kelvo", "-j", str(os.cpu_count() or 2)])
        built = glob.glob(os.path.join(tree, "python", "kelvo", "_kelvo*.so"))
        if len(built) != 1:
            raise RuntimeError(f"the CMake build made {built} instead of one _kelvo extension")
        target = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(built[0], target)


with open(os.path.join(ROOT, "VERSION")) as f:
    version = f.read().strip()

setup(
    version=version,
    packages=["kelvo"],
    package_dir={"": "python"},
    package_data={"kelvo": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("kelvo._kelvo")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
