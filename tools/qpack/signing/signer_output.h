#pragma once

#include <string>
#include <vector>

// What a signer printed, reduced to what tells the user why it failed.

// The lines of osslsigncode's output that say why: its own lines, without OpenSSL's error queue,
// its prompts, progress and verdict, and advice about options qpack does not pass on. When it said
// nothing else, the reasons in OpenSSL's queue ("reason: detail"), the last ones.
std::vector<std::string> OsslsigncodeReasons(const std::string& output);

// The last `count` lines of an output that say something.
std::vector<std::string> LastLines(const std::string& output, std::size_t count);
