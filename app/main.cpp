// zanto: the magazine viewer.
#include "app/shell.h"
#include "app/viewer.h"

int main(int argc, char** argv) { return zanto_main(argc, argv); }
