// The sysop leaving the door for a shell while the caller waits.
#pragma once

void sysop_shell();
