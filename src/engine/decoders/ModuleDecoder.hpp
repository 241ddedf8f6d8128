#pragma once
// Tracker modules (.mod .xm .s3m .it .mtm …) through libopenmpt, with volume ramping and the
// exact length known at load.

#include "engine/Decoder.hpp"

#include <memory>
#include <string>

namespace tr::engine {

// Null with `error` set when the file cannot be read or libopenmpt does not take it.
std::unique_ptr<Decoder> openModuleFile(const std::string& path, EngineError& error);

} // namespace tr::engine
