// SPDX-License-Identifier: GPL-2.0-or-later
// How far a recording is, on one line of standard error that rewrites itself (for a terminal).
#pragma once

#include <cstdint>
#include <string>

namespace retrace {

class Progress {
 public:
  void Start();
  // Refresh `refresh` is recorded; the line is rewritten a few times a second.
  void Refresh(std::uint32_t refresh);
  // Shows `what` instead (what the recording is waiting for at its end).
  void Say(const std::string& what);
  // Clears the line, so that what is written next starts on an empty one.
  void Stop();

 private:
  void Show(const std::string& line);

  bool on_ = false;
  double started_ = 0;
  double shown_ = 0;
};

}  // namespace retrace
