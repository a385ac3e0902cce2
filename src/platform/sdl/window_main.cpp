// retrace: the show in a desktop window.
#include "platform/sdl/window_program.h"

// The show takes no command line and reads none.
int main() { return retrace::RunInWindow(); }
