// SPDX-License-Identifier: GPL-2.0-or-later
// The core option that picks the day the show sees, and so its greeting.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "platform/pc.h"

namespace retrace {

inline constexpr char kDateOptionKey[] = "retrace_date";
inline constexpr char kDateOptionToday[] = "today";

struct DateChoice {
  const char* value;  // what the frontend stores and hands back: "today" or the day as written
  const char* label;  // what a person picks it by
};

// "today" (the default) and one day for each greeting, and one without.
std::span<const DateChoice> DateChoices();

// The day an option value names: the frontend's local date for "today" (and for a value that names
// no day, such as one left in an old options file), otherwise the day written YYYY-MM-DD.
CalendarDate DateOfOption(std::string_view value);

// A day written YYYY-MM-DD (month 1..12, day 1..31), or nothing.
std::optional<CalendarDate> ParseDay(std::string_view text);

}  // namespace retrace
