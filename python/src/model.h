// Registration of the checker's classes in the extension (model.cpp):
// ModelError, Model, State, Edge and Result.
#ifndef KELVO_PYTHON_MODEL_H
#define KELVO_PYTHON_MODEL_H

#include <pybind11/pybind11.h>

namespace kelvo_py {

void bind_model(pybind11::module_& m);

}  // namespace kelvo_py

#endif  // KELVO_PYTHON_MODEL_H
