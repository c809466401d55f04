"""The type stubs and the docstrings cover every public method."""

import ast
import os
import re

import kelvo

STUBS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kelvo", "__init__.pyi")
OPERATORS = {"__and__", "__or__", "__sub__", "__add__", "__iand__", "__ior__", "__isub__", "__iadd__",
             "__len__", "__iter__", "__contains__", "__bool__", "__copy__", "__deepcopy__", "__reduce__",
             "__le__", "__lt__", "__ge__", "__gt__", "__eq__", "__ne__"}


def public(cls):
    return {n for n in dir(cls) if (not n.startswith("_") or n in OPERATORS or n == "_repr_svg_")
            and not (n.startswith("__") and n not in OPERATORS)}


def test_stubs_declare_exactly_the_methods():
    tree = ast.parse(open(STUBS).read())
    declared = {node.name: {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
                for node in tree.body if isinstance(node, ast.ClassDef)}
    for name in ("Zone", "Federation"):
        assert public(getattr(kelvo, name)) == (declared[name] | declared["_Set"]) - {"__init__"}, name
    assert {m.name for m in kelvo.Relation} == {n.targets[0].id for n in
                                                [c for c in tree.body if isinstance(c, ast.ClassDef)
                                                 and c.name == "Relation"][0].body}


def prose(doc):
    """The docstring without pybind11's signature lines."""
    signature = re.compile(r"^\s*(\d+\. )?\w+\(.*\)( -> .*)?$")
    return [line for line in (doc or "").splitlines()
            if line.strip() and not signature.match(line) and line.strip() != "Overloaded function."]


def test_every_method_has_a_docstring():
    for cls in (kelvo.Zone, kelvo.Federation):
        for name in public(cls):
            assert prose(getattr(cls, name).__doc__), f"{cls.__name__}.{name}"
    assert "GIL" in kelvo.Zone.__doc__ and "GIL" in kelvo.Federation.__doc__ and "GIL" in kelvo.__doc__
