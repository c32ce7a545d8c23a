// The record a scenario's child leaves for its parent: every field of the
// result as a named, length-counted block, so any bytes survive the trip.
#pragma once

#include <string>
#include <string_view>

#include "scenario.h"

std::string result_encode(const ScenarioResult& result);
// Fills the fields found; false when the text is cut short or malformed
// (a child that died while writing), keeping what was read before.
bool result_decode(std::string_view text, ScenarioResult& result);
