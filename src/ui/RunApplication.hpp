#pragma once

namespace tr {

// The program: creates the window, settles the data folder, runs the start-up order and the
// event loop, and returns the exit code (0; 1 when the data folder cannot be created).
int runApplication(int argc, char** argv);

} // namespace tr
