// A build's folder carried into a tmpfs of the sandbox's. grade's build folder lies
// out of the build's sight, where a bind would name its host path in the build's
// mount table: before the build its files (the source) are copied into the run's
// folder, of the same name, on the tmpfs, and after it what the build made is
// copied back for grade. Only regular files at the top are carried, never a link.
#pragma once
#include <string>

// Fills dir, made here for owner (-1: ours), from the folder of its name in carried.
bool carry_in(const std::string& carried, const std::string& dir, long owner, std::string& why);

// Copies what the build made in dir back to the folder of its name in carried.
bool carry_back(const std::string& carried, const std::string& dir, std::string& why);
