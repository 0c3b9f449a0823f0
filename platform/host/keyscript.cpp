/*
 * Turns a key script into a list of items in one pass, then plays it against the machine.
 * parse_keyscript() fills the items and the paths that dump items point into. KeyScript::poll()
 * works through the items from next_, stops where the keyboard is full or a pause has not run out,
 * and resumes there at the next call. next_event() reads the same state without changing it.
 */
#include "platform/host/keyscript.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/outfile.h"
#include "platform/keys.h"

namespace host {

namespace {

const std::map<std::string, std::uint16_t>& named_keys() {
  static const std::map<std::string, std::uint16_t> keys = {
      {"ENTER", key::Enter}, {"ESC", key::Esc},     {"BS", key::Backspace},
      {"TAB", key::Tab},     {"F1", key::F1},       {"F2", key::F2},
      {"F3", key::F3},       {"F4", key::F4},       {"F5", key::F5},
      {"F6", key::F6},       {"F7", key::F7},       {"F8", key::F8},
      {"F9", key::F9},       {"F10", key::F10},     {"LEFT", key::Left},
      {"RIGHT", key::Right}, {"UP", key::Up},       {"DOWN", key::Down},
      {"KP+", key::KpPlus},  {"KP-", key::KpMinus},
  };
  return keys;
}

bool parse_duration(const std::string& s, std::uint64_t& clocks) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // Written as !(v >= 0) so that NaN is refused along with negative numbers.
  if (!end || end == s.c_str() || !(v >= 0)) return false;
  // The unit is whatever follows the number, compared exactly: "500ms" gives 0.5 s, while "500 ms"
  // and "500MS" are refused.
  std::string unit(end);
  double seconds;
  if (unit == "ms") seconds = v / 1000.0;
  else if (unit == "s") seconds = v;
  else return false;
  // Must come before the conversion: it keeps infinity and huge values out of the cast, and the
  // result within the 48 bits an item holds.
  if (seconds > kMaxWaitSeconds) return false;
  clocks = static_cast<std::uint64_t>(seconds * double(pc::kClockHz) + 0.5);
  return true;
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool parse_keyscript(const std::string& s, Script& out, std::string& error) {
  out = Script{};
  // anywhere, a dump's file name too: the name would end at it
  if (s.find('\0') != std::string::npos) {
    error = "a NUL character in the key script";
    return false;
  }
  // at most one item a character
  out.items.reserve(s.size());
  auto key = [&](std::uint16_t code) { out.items.push_back(ScriptItem::key(code)); };
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A backslash that ends the script fails this test and is typed as it stands.
    if (c == '\\' && i + 1 < s.size()) {
      char e = s[++i];
      if (e == 'n' || e == 'r') key(key::Enter);
      else if (e == 't') key(key::Tab);
      else if (e == '\\' || e == '<') key(key::ascii(static_cast<unsigned char>(e)));
      else {
        error = std::string("unknown escape \\") + e + " in the key script";
        return false;
      }
      continue;
    }
    if (c == '<') {
      auto close = s.find('>', i + 1);
      // "<KP->" holds a '>' only at its end; a lone '<' is typed as it stands
      if (close == std::string::npos) {
        key(key::ascii(c));
        continue;
      }
      std::string body = s.substr(i + 1, close - i - 1);
      std::string name = upper(body);
      auto sp = body.find(' ');
      std::string word = upper(body.substr(0, sp));
      std::string arg = sp == std::string::npos ? "" : body.substr(sp + 1);
      while (!arg.empty() && arg.front() == ' ') arg.erase(arg.begin());
      while (!arg.empty() && arg.back() == ' ') arg.pop_back();
      // The whole body is looked up before its first word, so <F1 x> does not pass for F1 and ends
      // as an unknown key.
      if (auto k = named_keys().find(name); k != named_keys().end()) {
        key(k->second);
      } else if (word == "WAIT") {
        std::uint64_t clocks;
        if (!parse_duration(arg, clocks)) {
          error = "bad pause <" + body + "> in the key script: a pause is from 0 to 1e7 s, as <WAIT 500ms> or <WAIT 2s>";
          return false;
        }
        out.items.push_back(ScriptItem::wait(clocks));
      } else if (word == "SHOT" || word == "TEXT") {
        if (arg.empty()) {
          error = "<" + body + "> in the key script needs a file name";
          return false;
        }
        // The index is taken before the path is added: in "<SHOT a.png><TEXT b.txt>" the items get
        // 0 and 1.
        out.items.push_back({word == "SHOT" ? ScriptItem::Shot : ScriptItem::Text, 0,
                             std::uint32_t(out.paths.size())});
        out.paths.push_back(arg);
      } else {
        error = "unknown key <" + body + "> in the key script";
        return false;
      }
      // Leaves i on the '>', which the loop's own increment then steps over.
      i = close;
      continue;
    }
    if (c == '\n' || c == '\r') {
      // A CR LF pair counts as one Enter, not two.
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      key(key::Enter);
      continue;
    }
    std::uint16_t code = key::ascii(c);
    if (!code) code = c;   // a character beyond ASCII: no scan code
    key(code);
  }
  // Gives memory back when markup made the estimate far too high: "<WAIT 500ms>" reserves 12 items
  // and uses 1.
  if (out.items.size() < out.items.capacity() / 2) out.items.shrink_to_fit();
  return true;
}

void KeyScript::poll(pc::Machine& m) {
  while (next_ < script_.items.size()) {
    const ScriptItem& it = script_.items[next_];
    switch (it.kind) {
      case ScriptItem::Key:
        // next_ has not moved, so the same key is tried again at the next poll and none is lost.
        if (!m.keyboard().push(it.code)) return;   // typed as soon as there is room
        break;
      case ScriptItem::Wait:
        if (!waiting_) {
          waiting_ = true;
          // The pause runs from the poll that reaches it, and waiting_ keeps later polls from
          // moving its end. A pause of 0 is over in the same poll.
          wait_end_ = m.now() + it.clocks();
        }
        if (m.now() < wait_end_) return;
        waiting_ = false;
        break;
      case ScriptItem::Shot:
        // A failed dump is only reported; the script goes on with the next item.
        if (!shot || !shot(m, script_.path_of(it)))
          std::fprintf(stderr, "hellwave: cannot save screen shot %s\n", script_.path_of(it).c_str());
        break;
      case ScriptItem::Text:
        if (!save_text_dump(m, script_.path_of(it)))
          std::fprintf(stderr, "hellwave: cannot save text dump %s\n", script_.path_of(it).c_str());
        break;
    }
    ++next_;
  }
}

// Gives the machine time at which poll() next has work: the end of a running pause, 0 for at once,
// or kNever when the script is done or a key waits for room.
std::uint64_t KeyScript::next_event() const {
  if (next_ >= script_.items.size()) return pc::kNever;
  if (waiting_) return wait_end_;
  // Not yet started: the item is taken at the next poll. A pause, a shot
  // or a dump must start even when the program reads no keys.
  if (script_.items[next_].kind != ScriptItem::Key) return 0;
  return pc::kNever;
}

bool save_text_dump(pc::Machine& m, const std::string& path) {
  std::string error;
  // The reason for a failure is dropped here; the caller learns only that it failed.
  return outfile::replace_with(path, m.console().dump(), error);
}

}  // namespace host
