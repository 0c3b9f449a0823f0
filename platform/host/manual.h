// The machine's manual: every option with its text, and the sections about
// key scripts, files and exit statuses. `hellwave --help` and the manual
// page hellwave.1 (made at build time by tools/mangen.cpp) are both drawn
// from it, so they always agree. An option that is not in this table is
// refused by the option parser as unknown.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

struct OptionDoc {
  const char* name;   // "--video"
  const char* arg;    // "sdl|headless"; nullptr for a switch
  const char* text;   // what it does and its default
};

// A section of the manual. Paragraphs are separated by a blank line; a
// line that starts with four blanks is shown as it stands (an example).
struct SectionDoc {
  const char* title;  // "Key scripts"
  const char* text;
};

std::span<const OptionDoc> option_docs();
std::span<const SectionDoc> section_docs();
// Null when `name` is not a documented option.
const OptionDoc* find_option(std::string_view name);

// What --help prints.
std::string help_text();
// The manual page in roff, for man(1).
std::string man_page(std::string_view version, std::string_view date);

}  // namespace host
