// The scene routines, in the order the show plays them.
#pragma once

namespace retrace {

void DotWipeScene();
void TumblingBarScene();

}  // namespace retrace
