// qpack: makes, inspects, verifies and extracts the launchers that carry an installation bundle.
#include "commands.h"

int main(int argc, char** argv) { return RunQpack(std::vector<std::string>(argv + 1, argv + argc)); }
