// The one caller record; static storage, so it starts all zero.
#include "door/caller_info.h"

CallerInfo caller_info;
