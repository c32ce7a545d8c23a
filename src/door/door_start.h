// Bringing the door up once the configuration header has been read.
#pragma once

void door_start();
