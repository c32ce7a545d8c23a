// How the door divides the local screen: the text area the call is shown
// in, and the two rows below it that belong to the sysop's status bar.
#pragma once

constexpr int TEXT_LAST_ROW = 22;
constexpr int STATUS_TOP_ROW = 23;
