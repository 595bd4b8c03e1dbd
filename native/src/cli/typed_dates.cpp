/*
 * Turns days and times typed on the command line into instants, using the locale for weekday
 * names, AM and PM words and the order of day, month and year. Text is first folded or cut into
 * digit groups, then read as a day or a minute of the day, and joined with the local time zone at
 * the very end. The inner readers answer an empty optional for what they cannot read, and the
 * outer ones turn that into a message quoting the typed text. The program's locale has to be set
 * beforehand, or the C locale's names and order apply.
 */
#include "cli/typed_dates.h"

#include <langinfo.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "support/text.h"

namespace dayweaver::cli::detail {
namespace {

using local_time::Date;

// A due date is typed without a time and falls at this hour, local time.
constexpr int kDueHour = 17;
// Years typed with four digits are taken within this distance of the present one; anything
// further is a slip of the keyboard (0202, 0020), not a plan.
constexpr int kPlausibleYears = 100;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// As the window folds typed words: lower case, without dots and spaces (no-break ones too).
std::string fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' || c == ' ' || c == '\t') continue;
    // A no-break space is two bytes in UTF-8 and the narrow one below is three. The loop's own
    // step takes one byte, so the skips here are one less.
    if (text.substr(i, 2) == "\u00a0") {
      i += 1;
      continue;
    }
    if (text.substr(i, 3) == "\u202f") {
      i += 2;
      continue;
    }
    out += ascii_lower(c);
  }
  return out;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Does not check for overflow or for other characters: callers reading typed text limit the length
// first. An empty text gives 0.
int number(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// The groups are views into `text`, which must outlive them. "15.01.2027" gives "15", "01" and
// "2027".
std::vector<std::string_view> digit_groups(std::string_view text) {
  std::vector<std::string_view> groups;
  size_t i = 0;
  while (i < text.size()) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    groups.push_back(text.substr(start, i - start));
  }
  return groups;
}

// Digits, white space and the separators people put between the fields of a date.
bool date_characters(std::string_view text) {
  // Letters and colons are turned away here, so "15 x 01 2027" or a date with a time attached is
  // not read by its digits alone.
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return is_digit(c) || c == ' ' || c == '\t' || c == '.' || c == '/' || c == ',' || c == '-';
  });
}

std::optional<int> read_year(std::string_view digits, int this_year) {
  // Two digits always mean this century: 27 is 2027 and 99 is 2099. The distance check applies to
  // four digits, so in 2026 the years 1926 to 2126 pass.
  if (digits.size() == 2) return 2000 + number(digits);
  if (digits.size() != 4) return std::nullopt;
  const int year = number(digits);
  if (year < this_year - kPlausibleYears || year > this_year + kPlausibleYears) return std::nullopt;
  return year;
}

// Three groups in the locale's order (or year first when it has four digits), or one group of
// six or eight digits in the locale's order, as a segmented field would take them.
std::optional<Date> day_from_groups(const std::vector<std::string_view>& groups, const Date& today,
                                    const DayOrder& order) {
  std::array<std::string_view, 3> fields;  // by DayField
  auto at = [&](DayField field) -> std::string_view& { return fields[static_cast<size_t>(field)]; };
  if (groups.size() == 3) {
    // A leading group of four digits can only be a year, so 2027-01-15 reads the same in every
    // locale, whereas 1/15/2027 needs an order that puts the month first.
    const DayOrder used = groups[0].size() == 4 ? DayOrder{DayField::year, DayField::month, DayField::day} : order;
    for (size_t i = 0; i < 3; ++i) at(used[i]) = groups[i];
  } else if (groups.size() == 1 && (groups[0].size() == 8 || groups[0].size() == 6)) {
    // What remains after two digits each for day and month is the year: with the order day, month,
    // year, "15012027" splits into 15, 01, 2027 and "150127" into 15, 01, 27.
    const size_t year_length = groups[0].size() - 4;
    size_t from = 0;
    for (DayField field : order) {
      const size_t length = field == DayField::year ? year_length : 2;
      at(field) = groups[0].substr(from, length);
      from += length;
    }
  } else {
    return std::nullopt;
  }
  // Keeps a year out of the day or month place, and refuses padded forms such as "012", which
  // would otherwise count as 12.
  if (at(DayField::month).size() > 2 || at(DayField::day).size() > 2) return std::nullopt;
  auto year = read_year(at(DayField::year), today.year);
  if (!year) return std::nullopt;
  Date date{*year, number(at(DayField::month)), number(at(DayField::day))};
  if (!date.valid()) return std::nullopt;
  return date;
}

// Sunday 0 .. Saturday 6 for an English weekday name or its start of three letters or more
// ("fri", "thurs"), or the locale's own name or abbreviation.
std::optional<int> weekday_named(std::string_view folded) {
  static constexpr std::string_view english[] = {"sunday",   "monday", "tuesday", "wednesday",
                                                 "thursday", "friday", "saturday"};
  for (int day = 0; day < 7; ++day) {
    // Three letters are enough to tell the English names apart; a shorter start such as "t" or "s"
    // would fit two of them.
    if (folded.size() >= 3 && english[day].starts_with(folded)) return day;
  }
  for (int day = 0; day < 7; ++day) {
    // The locale's names go through the same folding, so an abbreviation written with a dot
    // matches with or without it. Folding lowers ASCII letters only, so other letters must be
    // typed in the case the locale uses.
    if (folded == fold(nl_langinfo(static_cast<nl_item>(DAY_1 + day))) ||
        folded == fold(nl_langinfo(static_cast<nl_item>(ABDAY_1 + day)))) {
      return day;
    }
  }
  return std::nullopt;
}

std::optional<Date> day_word(std::string_view folded, const Date& today) {
  if (folded == "today") return today;
  if (folded == "tomorrow") return today.plus_days(1);
  // The next such day, counting today: on a Wednesday (3), "fri" gives (5 - 3 + 7) % 7 = 2 days
  // ahead, "mon" gives 5 and "wed" gives 0, which is today.
  if (auto weekday = weekday_named(folded)) return today.plus_days((*weekday - today.weekday() + 7) % 7);
  return std::nullopt;
}

std::optional<Date> typed_day(std::string_view text, const Date& today, const DayOrder& order) {
  const std::string_view trimmed = text::trim(text);
  if (auto day = day_word(fold(trimmed), today)) return day;
  if (!date_characters(trimmed)) return std::nullopt;
  return day_from_groups(digit_groups(trimmed), today, order);
}

std::optional<int> typed_time(std::string_view text) {
  std::string rest = fold(text);
  if (rest.empty()) return std::nullopt;
  auto words = [](std::vector<std::string> list, nl_item item) {
    list.push_back(fold(nl_langinfo(item)));
    // Many locales have no AM or PM words and give an empty string. Every text ends with an empty
    // string, so leaving it in could mark a 24-hour time as afternoon.
    std::erase(list, std::string());
    // Longest first, so "pm" is not read as a "p" with an "m" left over.
    std::ranges::stable_sort(list, [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return list;
  };
  std::optional<bool> afternoon;
  for (const auto& [list, pm] : {std::pair{words({"pm", "p"}, PM_STR), true}, {words({"am", "a"}, AM_STR), false}}) {
    for (const std::string& word : list) {
      if (afternoon) break;
      // The mark may stand after or before the time. It is cut off and remembered, so "5 p.m.",
      // folded to "5pm", leaves "5"; the first mark found ends the search.
      if (rest.ends_with(word)) {
        afternoon = pm;
        rest.resize(rest.size() - word.size());
      } else if (rest.starts_with(word) && !is_digit(word[0])) {
        afternoon = pm;
        rest.erase(0, word.size());
      }
    }
  }
  // One or two digits for the hour, then optionally ":", "h" or nothing and two for the minutes.
  size_t lead = 0;
  while (lead < rest.size() && is_digit(rest[lead])) ++lead;
  std::string_view hours_text, minutes_text;
  if (lead == rest.size()) {
    if (lead == 0 || lead > 4) return std::nullopt;
    // The last two of three or four digits are minutes: "930" is 9:30 and "1730" is 17:30, while
    // "9" and "17" are full hours. As folding drops dots, "9.30" arrives here as "930".
    const size_t hour_digits = lead <= 2 ? lead : lead - 2;
    hours_text = std::string_view(rest).substr(0, hour_digits);
    minutes_text = std::string_view(rest).substr(hour_digits);
  } else {
    if (lead == 0 || lead > 2 || (rest[lead] != ':' && rest[lead] != 'h') || rest.size() != lead + 3 ||
        !is_digit(rest[lead + 1]) || !is_digit(rest[lead + 2])) {
      return std::nullopt;
    }
    hours_text = std::string_view(rest).substr(0, lead);
    minutes_text = std::string_view(rest).substr(lead + 1);
  }
  int hours = number(hours_text);
  const int minutes = minutes_text.empty() ? 0 : number(minutes_text);
  if (minutes > 59) return std::nullopt;
  if (afternoon) {
    if (hours < 1 || hours > 12) return std::nullopt;
    // Twelve counts as zero on the 12-hour clock: 12am becomes 0, 12pm becomes 12 and 5pm becomes
    // 17.
    hours = hours % 12 + (*afternoon ? 12 : 0);
  } else if (hours > 23) {
    return std::nullopt;
  }
  return hours * 60 + minutes;
}

std::optional<int64_t> instant_at(const Date& date, int minute) {
  const auto resolved = local_time::resolve(date, minute / 60, minute % 60);
  // A time skipped when the clocks go forward does not exist and gives nothing. One that comes
  // twice when they go back is taken at its first occurrence.
  if (resolved.kind == local_time::Resolved::Kind::none) return std::nullopt;
  return resolved.earliest;
}

// Splits "<day> <time>" where the day is a word ("fri, 9am") or digits with separators
// ("2027-01-15 9:30", "15.01.2027, 9:30", "20270115T0930"): the day's text and the time's.
std::optional<std::pair<std::string_view, std::string_view>> split_moment(std::string_view text) {
  size_t end = 0;
  if (!text.empty() && !is_digit(text[0])) {
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ',') ++end;
  } else {
    auto digits = [&](size_t at) {
      while (at < text.size() && is_digit(text[at])) ++at;
      return at;
    };
    auto others = [&](size_t at) {
      while (at < text.size() && !is_digit(text[at])) ++at;
      return at;
    };
    const size_t first = digits(0);
    // Six to eight digits in one piece are a whole date when a separator follows. Otherwise the
    // day ends after the third group of digits, so "2027-01-15 9:30" is cut after "15".
    const bool joined = first >= 6 && first <= 8 && first < text.size() && !is_digit(text[first]) &&
                        (text[first] == ',' || text[first] == 'T' || text[first] == ' ' || text[first] == '\t');
    if (joined) {
      end = first;
    } else {
      size_t at = others(first);
      const size_t second = digits(at);
      if (second == at) return std::nullopt;
      at = others(second);
      end = digits(at);
      if (end == at) return std::nullopt;
    }
  }
  size_t at = end;
  auto spaces = [&] {
    const size_t from = at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at > from;
  };
  const bool spaced = spaces();
  // A space, a comma or a "T" must stand between day and time, with spaces allowed around the last
  // two. Without one the text is refused rather than cut at a guess.
  if (at < text.size() && (text[at] == ',' || text[at] == 'T')) {
    ++at;
  } else if (!spaced) {
    return std::nullopt;
  }
  spaces();
  if (at >= text.size()) return std::nullopt;
  return std::pair{text.substr(0, end), text.substr(at)};
}

}  // namespace

DayOrder locale_day_order() {
  // The locale's own form of 16 December 2026 says where it puts each field.
  std::tm day{};
  // The three values 12, 16 and 26 differ, so each number in the formatted text tells which field
  // it is: "16.12.2026" gives day, month, year.
  day.tm_year = 2026 - 1900;
  day.tm_mon = 11;
  day.tm_mday = 16;
  char text[64];
  const size_t length = std::strftime(text, sizeof text, "%x", &day);
  DayOrder order{DayField::month, DayField::day, DayField::year};
  size_t found = 0;
  for (std::string_view group : digit_groups(std::string_view(text, length))) {
    if (found == 3) break;
    const int value = number(group);
    if (value == 12) {
      order[found++] = DayField::month;
    } else if (value == 16) {
      order[found++] = DayField::day;
    } else if (value == 26 || value == 2026) {
      order[found++] = DayField::year;
    }
  }
  // Some fields may have been overwritten by now, so the fallback is a fresh month, day, year. It
  // also serves a locale whose year is counted in another calendar and matches neither 26 nor
  // 2026.
  if (found != 3) return DayOrder{DayField::month, DayField::day, DayField::year};
  return order;
}

Result<Date> read_day(std::string_view text, const Date& today, const DayOrder& order) {
  if (auto day = typed_day(text, today, order)) return *day;
  return fail(quoted(text::trim(text)) + " isn't a date. Try 2027-01-15, tomorrow or fri.");
}

Result<int> read_time(std::string_view text) {
  if (auto minute = typed_time(text)) return *minute;
  return fail(quoted(text::trim(text)) + " isn't a time. Try 17:00, 9:30 or 5pm.");
}

Result<int64_t> read_due(std::string_view text, int64_t now, const DayOrder& order) {
  DW_ASSIGN_OR_RETURN(auto day, read_day(text, local_time::local_date(now), order));
  auto at = instant_at(day, kDueHour * 60);
  if (!at) return fail(quoted(text::trim(text)) + " isn't a valid local time.");
  return *at;
}

Result<int64_t> read_moment(std::string_view given, int64_t now, const DayOrder& order) {
  const std::string_view text = text::trim(given);
  const Date today = local_time::local_date(now);
  std::optional<Date> day;
  // A time alone is tried first. "fri 5pm" fails there, because "fri5" is left once the mark is
  // cut off, and goes on to be split.
  std::optional<int> minute = typed_time(text);
  if (minute) {
    // A time alone is the next one to come.
    auto at = instant_at(today, *minute);
    // At 10:00, "17:00" means today and "9:30" tomorrow. The present instant itself counts as
    // past, and a time that today's clock change skips also moves to tomorrow.
    day = at && *at > now ? today : today.plus_days(1);
  } else if (auto parts = split_moment(text)) {
    day = typed_day(parts->first, today, order);
    minute = typed_time(parts->second);
  }
  if (!day || !minute) {
    return fail(quoted(text) + " isn't a date and time. Try \"tomorrow 9:00\", \"fri 5pm\" or \"2027-01-15 17:00\".");
  }
  auto at = instant_at(*day, *minute);
  if (!at) return fail(quoted(text) + " isn't a valid local time.");
  return *at;
}

}  // namespace dayweaver::cli::detail
