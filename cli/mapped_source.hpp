// A large source file mapped rather than read, for the one-file run.
#pragma once

#include "files.hpp"
#include "report.hpp"

// What a run does with the source's text; CONTEXT is the caller's.
using SourceUse = Failure (*)(const Text& source, void* context);

// Reads the source at PATH whole, as read_source does, and hands it to USE; returns USE's
// failure, or the reading's, and lets the text go. A large regular file is mapped rather than
// copied into a fresh buffer. Should another program cut the file short while USE reads it,
// the pages it lost raise SIGBUS: USE is then left where it was and the run ends as a failed
// read, so USE must not hold anything then that only it could give back (the library's passes
// hold nothing; memory that CONTEXT points to stays the caller's to free).
Failure with_source(const char* path, SourceUse use, void* context);
