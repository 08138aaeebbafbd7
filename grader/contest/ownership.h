// What grade made in a contest's results folder, and knows it made: a marker file
// in the results folder and in each contestant's folder under it. grade removes or
// replaces only folders that carry it, and refuses a results folder that would put
// what the organiser gave at risk.
#pragma once
#include "grader/grading/marker.h"
#include "grader/publish/roster.h"
#include "spawn/owned_fd.h"

#include <string>
#include <vector>

// Whether name is one of the contest's own files in the results folder (the ranking,
// the page): a contestant of the same name could not have a folder there. Hidden
// names are ours too: the roster skips them.
bool contest_own_file(const std::string& name);

// A contestant's results folder grade may remove or replace: a folder with the
// marker that holds only what a grading writes. False, with why, otherwise.
bool owned_results(const std::string& folder, std::string& why);

// The full path a results folder stands for, whether it exists or is about to be
// made in a folder that does; "" when neither.
std::string intended_path(const std::string& path);

// What is wrong with out as the results folder of the contest dir (full paths both;
// out may not exist yet), in lines to show, one each; none when it may be used.
// given is out as the user wrote it, for the messages.
std::vector<std::string> results_folder_faults(const std::string& given, const std::string& out,
                                               const std::string& dir, const std::vector<contestant>& roster);

// Takes off the roster what is no contestant: the results folder out when it lies
// in the contest folder dir, and any folder holding an earlier run's results.
void drop_results_folders(std::vector<contestant>& roster, const std::string& dir, const std::string& out);

// Opens the results folder out of the contest dir for one writer: makes it (a new
// one named from pattern, "contest-results-XXXXXX", when out is empty: out is then
// its name), takes its lock, marks it as grade's; full is its full path. False, with
// why, when any of it fails.
bool open_results_folder(std::string& out, const char* pattern, const std::string& dir, owned_fd& lock,
                         std::string& full, std::string& why);

// Lets the results folder full go: its lock file removed, then the lock. No other
// writer can hold it: they give up at once rather than wait.
void close_results_folder(const std::string& full, owned_fd& lock);
