// One file: read SOURCE whole, minify it, report the sizes, write DESTINATION.
#pragma once

#include "options.hpp"
#include "report.hpp"

Failure minify_one_file(const Options& options);
