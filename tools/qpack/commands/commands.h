#pragma once

#include <string>
#include <vector>

// The whole command line after the program name: `qpack ARGS...`. Returns qpack's exit code.
int RunQpack(const std::vector<std::string>& args);

// qpack's subcommands; each takes the arguments after its name and returns qpack's exit code.
int RunCreate(const std::vector<std::string>& args);
int RunPackage(const std::vector<std::string>& args);
int RunSign(const std::vector<std::string>& args);
int RunBrand(const std::vector<std::string>& args);
int RunList(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);

