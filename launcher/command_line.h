#pragma once

// The launcher's command line: the process command line, in UTF-16 as the caller wrote it, after
// the program name and the white space behind it, pointing into `processCommandLine` itself.
//  - A name that starts with a double quote runs to the next double quote, or to the end when no
//    closing quote follows.
//  - Otherwise the name runs to the first character from 1 to 32; every character above 127
//    belongs to it.
//  - Then every character from 1 to 32 is skipped. The rest is unchanged: inner quotes, runs of
//    blanks and trailing white space remain.
// UTF-16 has no character whose units include a double quote or a blank, so nothing is cut inside
// a character.
const wchar_t* CommandLineTail(const wchar_t* processCommandLine);
