// The grid helpers of the federation tests are in dbm/fed/fed_test_support.h;
// this name is kept for the tests that still include it.
#ifndef KELVO_DBM_FED_FED_GRID_TEST_SUPPORT_H
#define KELVO_DBM_FED_FED_GRID_TEST_SUPPORT_H

#include "dbm/fed/fed_test_support.h"

#endif  // KELVO_DBM_FED_FED_GRID_TEST_SUPPORT_H
