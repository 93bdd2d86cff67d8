#pragma once

#include "base/error.h"

namespace pavlune::service {

// Every fallible step of the stand-in reports a human-readable reason; callers either show it (the
// command line) or turn it into a 4xx/5xx answer.
using orvenko::Error;
using orvenko::Result;

}  // namespace pavlune::service
