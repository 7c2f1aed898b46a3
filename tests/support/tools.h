#pragma once
// The old name of file_checks.h, for tests/manual_test.cpp until it includes
// file_checks.h and names file_checks:: itself; then this file goes.
#include "file_checks.h"

namespace tools = file_checks;
