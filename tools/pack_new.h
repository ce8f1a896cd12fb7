// zanto-pack new: the source of a small, complete issue, written into a new
// folder for an author to start from.
#pragma once

// Runs the command with the arguments from the command's name on (argv[0]
// is "new") and returns the exit status: 0, 1 on failure, 2 on a usage error.
int pack_new(int argc, char** argv);
