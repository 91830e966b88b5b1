// The compiled part of prx.find and prx.diff_folders (python/find.cpp).
#ifndef PYTHON_FIND_H
#define PYTHON_FIND_H

#include <pybind11/pybind11.h>

void DefineFind(pybind11::module_& m);

#endif
