// The one caller record; static storage, so it starts all zero.
#include "caller/caller_info.h"

CallerInfo caller_info;
