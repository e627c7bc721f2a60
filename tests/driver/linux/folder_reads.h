// How often the library opened each folder to read it: the test binary is linked with opendir
// wrapped, so that a test can see a folder read once where it was read once for each question.
#pragma once

#include <string>

// Forgets the reads seen so far.
void forget_folder_reads();
// The reads of that folder since then.
unsigned folder_reads(const std::string &folder);
