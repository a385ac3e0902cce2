// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libretro/date_option.h"

namespace retrace {

namespace {

// Turns the text of a date option into a calendar day, by way of a strict parser that checks the
// shape first, then the digits, then the ranges, with the local date as the fallback.
constexpr DateChoice kChoices[] = {
    {kDateOptionToday, "Today (the frontend's date)"},
    {"1999-06-01", "1999-06-01: no greeting"},
    {"1999-12-24", "1999-12-24: winter holidays"},
    {"2000-01-05", "2000-01-05: new year"},
    {"2000-07-04", "2000-07-04: summer"},
    {"2005-03-15", "2005-03-15: after the year 2000"},
};

std::optional<int> Digits(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::span<const DateChoice> DateChoices() { return kChoices; }

std::optional<CalendarDate> ParseDay(std::string_view text) {
  // The size check comes first, so that the two index reads and the substr calls below stay in
  // range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto year = Digits(text.substr(0, 4));
  const auto month = Digits(text.substr(5, 2));
  const auto day = Digits(text.substr(8, 2));
  // Days are not checked against the month: "2000-02-31" passes.
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return CalendarDate{*year, *month, *day};
}

CalendarDate DateOfOption(std::string_view value) {
  // "today" needs no case of its own: it is not ten characters long, so ParseDay returns nothing.
  if (const auto day = ParseDay(value)) return *day;
  return LocalCalendarDate();
}

}  // namespace retrace
