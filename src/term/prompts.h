// The two prompts every screen of the door uses: the line editor and the
// any-key prompt.
#pragma once

void input_line(char* buffer);
void wait_any_key();
