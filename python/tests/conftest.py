import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

import oracle  # noqa: E402
from kelvo import Federation, Zone  # noqa: E402


def zone_of(dim, constraints):
    return Zone(dim, constraints)


def federation_of(dim, zones):
    return Federation([Zone(dim, cs) for cs in zones], dim=dim)


@pytest.fixture
def rng(request):
    return oracle.rng_for(request.node.name)
