// The shell's fixture magazine, written as plain files into a folder.
#pragma once

void write_fixture_files(const char* dir);
