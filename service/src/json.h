#pragma once

#include <nlohmann/json.hpp>

namespace pavlune::service {

// Answers keep their fields in the documented order, which makes them easier
// to read in logs and test output.
using Json = nlohmann::ordered_json;

}  // namespace pavlune::service
