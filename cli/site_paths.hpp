// The two roots of a site run, checked before anything is written.
#pragma once

#include <limits.h>

#include "report.hpp"

// Creates DESTINATION (with its parents) when missing, unless it is SOURCE itself: then *IN_PLACE
// is set. A destination inside the source or the reverse is refused, as is one that is not a
// folder.
Failure prepare_roots(const char* source, const char* destination, bool* in_place);

// "ROOT/PATH" into FULL; false when it is too long for a path.
bool join_path(const char* root, const char* path, char (&full)[PATH_MAX]);
