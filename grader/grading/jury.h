// What of the jury's the sandbox never shows: the test set and each file of it
// wherever its links lead, the checker, the results, the contest folder, the build
// and source trees, the grader's own files and whatever of ours is installed in a
// folder the sandbox shows (shown.h). bwrap shows a few folders whole, so each such
// path that lies under one of them is masked there: a folder by an empty tmpfs that
// nobody may open, a file by the host's /dev/null, which a mount without devices
// lets nobody open. Neither names a path of the host's in the mount table. grade-run checks
// at every start, as the contestant, that none of them opens.
#pragma once
#include <string>
#include <vector>

// What is the jury's beyond the paths grade names itself: each test's folder and
// files of tests followed through links (a test set of links into another place
// shows its targets otherwise) and the folder that holds each test's folder, and
// whatever of ours a shown folder holds.
std::vector<std::string> jury_beyond(const std::string& tests);

// The places to mask and check: each path that exists, as bwrap would show it under
// each shown folder (a shown folder may be a link, /lib to usr/lib: its target
// then shows under both names).
std::vector<std::string> jury_views(const std::vector<std::string>& jury, const std::vector<std::string>& shown);

// paths less those that lie in another of them: a folder that cannot be opened
// hides what lies in it, so every start checks the outermost alone.
std::vector<std::string> outermost(std::vector<std::string> paths);

// bwrap words that mask each view (after the binds that show them).
std::vector<std::string> mask_words(const std::vector<std::string>& views);
