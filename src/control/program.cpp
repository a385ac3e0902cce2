/*
 * Wraps RunShow, which takes no backend and finds the attached PC through ThePc().
 */
#include "control/program.h"

#include "control/sequence.h"
#include "control/show_state.h"

namespace retrace {

int RunProgram(Backend& backend) {
  ResetShowState();
  Pc& pc = ThePc();
  pc.Attach(&backend);
  const int code = RunShow();
  pc.Finish();
  pc.Detach();
  return code;
}

}  // namespace retrace
