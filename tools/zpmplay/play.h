// zpmplay's default verb: plays ZPM songs one after another on an ALSA sound
// device, with a live display and key control on a terminal.
#pragma once

// Every command line whose first argument is not another verb comes here,
// argv as given to main ("play" as the first argument is accepted too).
// Exit codes: 0 played, 1 bad command line, 2 a song not loaded, 3 a song
// with a load fault, 4 no usable sound device, 130 interrupted.
int zpmplay_play(int argc, char** argv);
