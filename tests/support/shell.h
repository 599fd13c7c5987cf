// Runs a shell command from a test.
#pragma once

#include <string>

// What the command wrote to its standard output; its exit status into *status when given (-1
// when it did not exit normally).
std::string Shell(const std::string& command, int* status = nullptr);
